#pragma once
#include "player_files/replay.h"
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player_files/best_scores.h"
#include "player_files/osz_import.h"
#include "player_files/scores_database.h"
#include "player_files/song_library.h"

// The player's own songs and what goes with them: the songs folder imports land in, the library scanned
// from it (through its index), and every play made on each map with the map's own offset, kept in the
// scores database. Screens share one for the whole game.
class PlayerLibrary {
public:
    struct Places {
        std::filesystem::path songs_dir;
        // Any may be empty: no index; no older best scores to bring in; plays kept only while the game runs.
        std::filesystem::path index_file;
        std::filesystem::path best_scores_file;
        std::filesystem::path scores_file;
        // Where every play's replay is written; empty: none are.
        std::filesystem::path replays_dir;
    };
    // Under the player's XDG folders; all empty when there are none.
    static Places default_places();

    // A library that keeps plays and tidies its folders, or one that only reads them: it changes no file
    // (no leftovers removed, no index written, no scores opened, no replay kept), for a check that
    // promises to keep nothing.
    enum class Access { keeps, reads_only };

    PlayerLibrary() = default;
    // Puts right what a killed import left in the songs folder (unless an import is under way), scans it
    // and opens the scores, bringing in the older best scores file the first time (what is wrong with
    // either goes to standard error, and to the next song select). Reading only, it scans.
    explicit PlayerLibrary(Places places, Access access = Access::keeps);

    const SongLibrary& songs() const { return library; }
    // Goes up each time the list of songs may have changed.
    uint64_t generation() const { return changes; }

    // Unpacks an archive into the songs folder; the library is scanned again when it came in.
    ImportResult import_archive(const std::filesystem::path& archive);
    void rescan();
    // An entry found unplayable after the scan (its audio cannot be decoded): it says why from now on.
    void mark_unplayable(size_t entry, std::string why);

    // The map's best score of every play kept (when the scores cannot be kept: the older file's, and this
    // game's).
    std::optional<int64_t> best_score(const std::filesystem::path& beatmap_path);
    std::optional<int64_t> best_score(const LibraryEntry& entry) { return best_score(entry.beatmap_path); }
    // Keeps a finished play of the map (any map: a built-in song's too); its MD5 is filled in here. False
    // when it could not be kept: said on standard error at once and to the next song select.
    bool record_play(const std::filesystem::path& beatmap_path, PlayRow play);
    // The map's best plays, highest score first.
    std::vector<PlayRow> best_plays(const std::filesystem::path& beatmap_path, size_t count = 10);
    // The map's latest plays that were left or quit, the latest first.
    std::vector<PlayRow> unfinished_plays(const std::filesystem::path& beatmap_path, size_t count);
    // The offset the player gave the map, added to the game's own; 0 when none (or it cannot be read).
    int32_t map_offset(const std::filesystem::path& beatmap_path);
    // False when it cannot be kept (said as a play that cannot be kept is).
    bool set_map_offset(const std::filesystem::path& beatmap_path, int32_t ms);
    // Writes a play's replay among the player's replays, under a name of its own; the file's name, or none
    // when it could not be written (said as a play that cannot be kept is).
    std::optional<std::string> keep_replay(const Replay& replay);
    // Where a replay named in the scores is; none for a name that is not a plain file name.
    std::optional<std::filesystem::path> replay_file(const std::string& name) const;
    // The library's entry whose map has that MD5; none when no map in the library has it.
    std::optional<size_t> entry_with_md5(const std::string& md5);
    // The MD5 of a map's file, read again whenever the file's size or time of change is not what it was.
    std::optional<std::string> md5_of(const std::filesystem::path& beatmap_path);
    // Why scores are not being kept or the last one could not be (empty: all is well), said once: for the
    // screen that comes next to show, with the files in the game's folders named by their names alone.
    std::string take_save_problem();
    // For the game's end, however it ends: plays still waiting for another program's hold on the scores get
    // a last moment, and those that cannot be kept are said on standard error.
    void finish_scores();

private:
    // The map's MD5 when the scores can be used and the map read; none otherwise.
    std::optional<std::string> scores_key(const std::filesystem::path& beatmap_path);
    // Says a problem with the scores on standard error now (paths whole), and to the next song select.
    void report(const std::string& problem);

    Places places;
    Access access = Access::keeps;
    SongLibrary library;
    // The older file's best scores, and this game's: shown when the database cannot be used.
    BestScores best;
    std::unique_ptr<ScoresDatabase> scores;
    // What tells a file changed without reading it.
    struct FileStamp {
        uintmax_t size = 0;
        int64_t modified_s = 0;
        int64_t modified_ns = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    struct KnownDigest {
        FileStamp stamp;
        std::optional<std::string> md5;
    };
    std::map<std::string, KnownDigest> md5_by_path;
    uint64_t changes = 0;
    std::string save_problem;
};
