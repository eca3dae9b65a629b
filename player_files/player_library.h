#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "player_files/best_scores.h"
#include "player_files/osz_import.h"
#include "player_files/song_library.h"

// The player's own songs and what goes with them: the songs folder imports land in, the library scanned
// from it (through its index), and the best score made on each map. Screens share one for the whole game.
class PlayerLibrary {
public:
    struct Places {
        std::filesystem::path songs_dir;
        // Either may be empty: no index, or best scores kept only while the game runs.
        std::filesystem::path index_file;
        std::filesystem::path best_scores_file;
    };
    // Under the player's XDG folders; all empty when there are none.
    static Places default_places();

    PlayerLibrary() = default;
    // Puts right what a killed import left in the songs folder (unless an import is under way), scans it
    // and reads the best scores (a complaint about a damaged file goes to standard error).
    explicit PlayerLibrary(Places places);

    const SongLibrary& songs() const { return library; }
    // Goes up each time the list of songs may have changed.
    uint64_t generation() const { return changes; }

    // Unpacks an archive into the songs folder; the library is scanned again when it came in.
    ImportResult import_archive(const std::filesystem::path& archive);
    void rescan();
    // An entry found unplayable after the scan (its audio cannot be decoded): it says why from now on.
    void mark_unplayable(size_t entry, std::string why);

    std::optional<int64_t> best_score(const LibraryEntry& entry) const;
    // Keeps `score` when it beats the map's best and writes the file; true when it was a new best.
    bool record_score(const std::filesystem::path& beatmap_path, int64_t score);
    // Why the last best score could not be written to the file (empty: it was), said once: for the screen
    // that comes next to show.
    std::string take_save_problem() { return std::exchange(save_problem, {}); }

private:
    Places places;
    SongLibrary library;
    BestScores best;
    uint64_t changes = 0;
    std::string save_problem;
};
