#pragma once
#include <filesystem>
#include <string>
#include <vector>

// One entry of a test's own zip archive.
struct ZipItem {
    std::string name;
    std::string data;
    // legacy_name: the name's bytes stored as they are, without the UTF-8 flag (the old code page).
    enum class Kind { file, link, legacy_name } kind = Kind::file;
};

// Writes a zip of `items`: the tests' stand-in for a song set someone shared (a failed check leaves no file).
void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items);
