#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "beatmap/beatmap_summary.h"

// One playable difficulty: a .osu file in a set's folder.
struct LibraryEntry {
    std::filesystem::path beatmap_path;
    std::filesystem::path set_folder;
    BeatmapSummary summary;
    // Why it cannot be played (the beatmap unreadable, the audio missing or empty); empty when it can.
    std::string problem;

    bool playable() const { return problem.empty(); }
};

// Every .osu file one level down in the songs folders given (a folder per set), grouped by set: the sets
// in name order, each set's difficulties by object count then name. What was read is kept in an index
// file (in the player's cache), checked against each file's size and modification time, so a later scan
// reads only the beatmaps that changed; a damaged index is read as far as it makes sense and rewritten.
class SongLibrary {
public:
    // Whether the scan brings the index up to date, or only reads it (a check that keeps nothing).
    enum class IndexUse { read_and_update, read_only };
    // Scans `roots` (missing ones are skipped); `index_file` may be empty (no index).
    static SongLibrary scan(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& index_file,
                            IndexUse use = IndexUse::read_and_update);

    std::vector<LibraryEntry> entries;
    // How many beatmaps this scan read from their files (the rest came from the index).
    size_t read_from_files = 0;
};
