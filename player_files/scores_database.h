#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player_files/play_result.h"
#include "player_files/practice.h"

struct sqlite3;

// One finished play, as a row of the scores table.
struct PlayRow {
    int64_t id = 0;          // given by the database when the row is written; ignored by record()
    std::string beatmap_md5; // of the .osu file, 32 lowercase hex digits
    std::string played_at;   // UTC, "2026-12-17T15:04:05Z" (utc_timestamp())
    PlayResult result = PlayResult::won;
    int64_t score = 0;
    std::optional<double> accuracy; // 0..1
    int32_t perfect = 0;
    int32_t good = 0;
    int32_t bad = 0;
    int32_t miss = 0;
    int32_t max_combo = 0;
    std::optional<double> mean_error_ms;
    std::optional<double> unstable_rate;
    bool paused = false;
    int32_t offset_ms = 0;             // the map's offset the play was made with
    std::optional<std::string> replay; // a file name
    Practice practice;                 // what the play was practised with (none: the song as it is)
};

// Every play the player finishes, kept in an SQLite database ($XDG_DATA_HOME/zyndra/scores.db), with each
// map's offset. The file is in WAL mode and no call ever waits for another program's write: a play that
// cannot be written because another program holds the file is kept in memory and written by a later call
// once it lets go (a file held while it is opened is opened later the same way). A damaged file, or one
// laid out otherwise than the game lays it out, is moved aside under a name no earlier copy has
// ("scores.db.damaged", "scores.db.damaged-2", ..., its -wal and -shm with it) and a new one started with
// every play that still reads; damage found later in the session is dealt with the same way. A missing
// table or index is made again; a file of a newer game is left alone. When no database can be used (an
// unwritable folder, say) every call fails and says why; take_problem() hands the reason over once, for the
// game to report and play on. Nothing here throws.
class ScoresDatabase {
public:
    // $XDG_DATA_HOME/zyndra/scores.db (else ~/.local/share/zyndra/scores.db); empty when there is no such
    // folder.
    static std::filesystem::path default_file();

    // Opens the database in `file` (made, with its folder, when missing), bringing an older one up to date.
    explicit ScoresDatabase(const std::filesystem::path& file);
    ScoresDatabase(const ScoresDatabase&) = delete;
    ScoresDatabase& operator=(const ScoresDatabase&) = delete;
    // As finish().
    ~ScoresDatabase();
    // For the game's end: plays still waiting get a last moment to be written; those that cannot are said on
    // standard error (and dropped).
    void finish();

    // Also while the file is held by another program and plays wait to be written.
    bool usable() const { return db != nullptr || waiting_to_open; }
    // "Scores are not being kept: <reason>" when the database cannot be used, a note of a damaged one set
    // aside, or of plays waiting in memory for another program to let go of the file; each said once
    // (nullopt after, and when all is well).
    std::optional<std::string> take_problem();

    // Writes one play, in a transaction of its own, or keeps it in memory while another program holds the
    // file. False, and why in `error`, when it cannot be kept.
    bool record(const PlayRow& play, std::string* error = nullptr);
    // Plays kept in memory until the file is free, in the order they were recorded.
    size_t plays_waiting() const { return waiting.size(); }
    // Writes the plays waiting, when the file is free now; every other call does this first.
    void write_waiting_plays();
    // The map's `count` best plays of those played to their end (won or lost; a song left midway is kept
    // but ranks nowhere): highest score first, an equal score's earliest play first. Empty when there are
    // none or they cannot be read.
    std::vector<PlayRow> best_plays(const std::string& md5, size_t count = 10);
    // The map's `count` latest plays, however they ended: the latest first.
    std::vector<PlayRow> latest_plays(const std::string& md5, size_t count = 10);
    // The map's `count` latest plays that were left or quit: the latest first.
    std::vector<PlayRow> unfinished_plays(const std::string& md5, size_t count = 10);
    // The best score of those plays made of the song as it is: a practised play is listed with the others
    // but is never the map's best.
    std::optional<int64_t> best_score(const std::string& md5);

    // The offset the player set for a map, in milliseconds; 0 when none.
    int32_t map_offset(const std::string& md5);
    bool set_map_offset(const std::string& md5, int32_t ms, std::string* error = nullptr);

    // Brings the scores of best-scores.txt in, once for a database: a row per map still in `songs_dir`
    // (won, played when the file was last written); lines of maps no longer there are passed over. The
    // file is left as it is. True when they are in (now or before); false, and why in `error`, when not.
    bool import_best_scores(const std::filesystem::path& best_scores_file, const std::filesystem::path& songs_dir,
                            std::string* error = nullptr);

    struct CloseDb {
        void operator()(sqlite3* handle) const;
    };

private:
    void open_or_start_afresh();
    // Moves the damaged (or foreign) file aside and starts a new one with what still reads of it.
    void start_afresh(const std::string& why);
    // After a statement: when its code says the file is damaged, starts afresh; true when it did.
    bool after_damage(int code);
    bool fail(std::string* error, const std::string& why);
    // The map's plays that `filter` (the query's end: ?1 the map, ?2 how many) picks.
    std::vector<PlayRow> read_plays(const char* filter, const std::string& md5, size_t count);

    std::filesystem::path file;
    std::unique_ptr<sqlite3, CloseDb> db;
    // The file was held by another program when it was to be opened: it is opened by a later call.
    bool waiting_to_open = false;
    std::vector<PlayRow> waiting;
    // How long a call waits for another program's hold on the file: never, but at the close.
    int wait_ms = 0;
    // Why the database cannot be used (empty while it can), and what is still to be reported.
    std::string unusable_reason;
    std::optional<std::string> problem;
};

// The MD5 digest of a file's bytes, 32 lowercase hex digits; nullopt when it cannot be read.
std::optional<std::string> beatmap_md5(const std::filesystem::path& file);

// A moment as ISO 8601 UTC to the second: "2026-12-17T15:04:05Z".
std::string utc_timestamp(std::chrono::system_clock::time_point when);
