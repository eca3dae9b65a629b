#pragma once
#include <filesystem>

#include "rules/song_table.h"

// A row of the song table for a test's own music and beatmap, with the first built-in song's boss, health
// and pictures.
Song test_song(const std::filesystem::path& audio, const std::filesystem::path& beatmap);
