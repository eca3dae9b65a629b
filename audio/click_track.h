#pragma once
#include <filesystem>

// Writes a click track: a short high click every `beat_ms` from the start, for `seconds`.
bool write_click_track(const std::filesystem::path& file, double beat_ms, double seconds);
