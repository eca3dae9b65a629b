#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// Replaces `file` with `contents`: written to a temporary file beside it (its folder made when missing)
// and renamed over it, so a reader sees the old file or the new one, never half of one. False (and why in
// `error`) when it cannot be written; the old file is then as it was and no temporary file is left.
bool replace_file(const std::filesystem::path& file, std::string_view contents, std::string* error = nullptr);
