#include "player_files/scores_database.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <unistd.h>

#include <nettle/md5.h>
#include <sqlite3.h>

#include "player_files/option_rules.h"
#include "player_files/regular_file.h"
#include "player_files/user_dirs.h"

namespace fs = std::filesystem;

namespace {

constexpr int schema_version = 1;
// Another game writing its play holds the file for a few milliseconds; this is far beyond that.
constexpr int busy_timeout_ms = 5000;

constexpr std::string_view not_kept = "Scores are not being kept: ";

constexpr const char* create_scores = R"(
CREATE TABLE scores (
  id INTEGER PRIMARY KEY,
  beatmap_md5 TEXT NOT NULL,
  played_at TEXT NOT NULL,
  result TEXT NOT NULL CHECK (result IN ('won', 'lost', 'left', 'quit')),
  score INTEGER,
  accuracy REAL,
  perfect INTEGER DEFAULT 0,
  good INTEGER DEFAULT 0,
  bad INTEGER DEFAULT 0,
  miss INTEGER DEFAULT 0,
  max_combo INTEGER DEFAULT 0,
  mean_error_ms REAL,
  unstable_rate REAL,
  paused INTEGER DEFAULT 0,
  offset_ms INTEGER DEFAULT 0,
  replay TEXT))";

// The columns of scores, in the order rows are read and written.
constexpr std::array<const char*, 16> score_columns = {
    "id",      "beatmap_md5", "played_at", "result",        "score",         "accuracy", "perfect",   "good",
    "bad",     "miss",        "max_combo", "mean_error_ms", "unstable_rate", "paused",   "offset_ms", "replay"};

constexpr const char* select_play =
    "SELECT id, beatmap_md5, played_at, result, score, accuracy, perfect, good, bad, miss, max_combo, "
    "mean_error_ms, unstable_rate, paused, offset_ms, replay FROM scores";

constexpr const char* insert_play_sql =
    "INSERT INTO scores (beatmap_md5, played_at, result, score, accuracy, perfect, good, bad, miss, max_combo, "
    "mean_error_ms, unstable_rate, paused, offset_ms, replay) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15)";

} // namespace

const char* play_result_name(PlayResult result)
{
    switch (result) {
    case PlayResult::won: return "won";
    case PlayResult::lost: return "lost";
    case PlayResult::left: return "left";
    case PlayResult::quit: return "quit";
    }
    return "quit";
}

namespace {

PlayResult result_from(std::string_view text)
{
    for (PlayResult result : {PlayResult::won, PlayResult::lost, PlayResult::left}) {
        if (text == play_result_name(result)) {
            return result;
        }
    }
    return PlayResult::quit;
}

bool is_damage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement; what went wrong is kept in `code` and said by the connection's message.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* raw = nullptr;
        code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        handle.reset(raw);
    }
    bool prepared() const { return code == SQLITE_OK && handle != nullptr; }
    // SQLITE_ROW while there are rows, SQLITE_DONE after; anything else is an error.
    int step()
    {
        code = sqlite3_step(handle.get());
        return code;
    }
    int last_code() const { return code; }

    void bind(int at, int64_t value) { sqlite3_bind_int64(handle.get(), at, value); }
    void bind(int at, double value) { sqlite3_bind_double(handle.get(), at, value); }
    void bind(int at, const std::string& value)
    {
        sqlite3_bind_text(handle.get(), at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    template <typename T> void bind(int at, const std::optional<T>& value)
    {
        if (value) {
            bind(at, *value);
        } else {
            sqlite3_bind_null(handle.get(), at);
        }
    }

    bool is_null(int at) const { return sqlite3_column_type(handle.get(), at) == SQLITE_NULL; }
    int64_t integer(int at) const { return sqlite3_column_int64(handle.get(), at); }
    double real(int at) const { return sqlite3_column_double(handle.get(), at); }
    std::string text(int at) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle.get(), at));
        return bytes == nullptr ? std::string() : std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(handle.get(), at)));
    }
    std::optional<double> optional_real(int at) const
    {
        return is_null(at) ? std::nullopt : std::optional<double>(real(at));
    }

private:
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> handle;
    int code = SQLITE_OK;
};

// Runs statements that return no rows; the result code.
int exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

std::string message(sqlite3* db)
{
    return sqlite3_errmsg(db);
}

// A write transaction, begun at once so that another game's write waits (up to the busy timeout) here
// rather than failing halfway; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* connection) : db(connection), began(exec(db, "BEGIN IMMEDIATE") == SQLITE_OK) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction()
    {
        if (began && !committed) {
            exec(db, "ROLLBACK");
        }
    }
    bool begun() const { return began; }
    bool commit()
    {
        committed = exec(db, "COMMIT") == SQLITE_OK;
        return committed;
    }

private:
    sqlite3* db;
    bool began;
    bool committed = false;
};

// One row's value of a pragma (or a query) that gives one; its code in `code`.
std::optional<std::string> single_value(sqlite3* db, const char* sql, int& code)
{
    Statement statement(db, sql);
    if (!statement.prepared()) {
        code = statement.last_code();
        return std::nullopt;
    }
    code = statement.step();
    if (code != SQLITE_ROW) {
        return std::nullopt;
    }
    std::string value = statement.text(0);
    code = SQLITE_OK;
    return value;
}

int user_version(sqlite3* db, int& code)
{
    const auto text = single_value(db, "PRAGMA user_version", code);
    return text ? std::stoi(*text) : 0;
}

bool insert_play(sqlite3* db, const PlayRow& play)
{
    Statement insert(db, insert_play_sql);
    if (!insert.prepared()) {
        return false;
    }
    insert.bind(1, play.beatmap_md5);
    insert.bind(2, play.played_at);
    insert.bind(3, std::string(play_result_name(play.result)));
    insert.bind(4, play.score);
    insert.bind(5, play.accuracy);
    insert.bind(6, int64_t{play.perfect});
    insert.bind(7, int64_t{play.good});
    insert.bind(8, int64_t{play.bad});
    insert.bind(9, int64_t{play.miss});
    insert.bind(10, int64_t{play.max_combo});
    insert.bind(11, play.mean_error_ms);
    insert.bind(12, play.unstable_rate);
    insert.bind(13, int64_t{play.paused ? 1 : 0});
    insert.bind(14, int64_t{play.offset_ms});
    insert.bind(15, play.replay);
    return insert.step() == SQLITE_DONE;
}

PlayRow read_play(const Statement& row)
{
    PlayRow play;
    play.id = row.integer(0);
    play.beatmap_md5 = row.text(1);
    play.played_at = row.text(2);
    play.result = result_from(row.text(3));
    play.score = row.integer(4);
    play.accuracy = row.optional_real(5);
    play.perfect = static_cast<int32_t>(row.integer(6));
    play.good = static_cast<int32_t>(row.integer(7));
    play.bad = static_cast<int32_t>(row.integer(8));
    play.miss = static_cast<int32_t>(row.integer(9));
    play.max_combo = static_cast<int32_t>(row.integer(10));
    play.mean_error_ms = row.optional_real(11);
    play.unstable_rate = row.optional_real(12);
    play.paused = row.integer(13) != 0;
    play.offset_ms = static_cast<int32_t>(row.integer(14));
    if (!row.is_null(15)) {
        play.replay = row.text(15);
    }
    return play;
}

// Brings a database of an older version (0: a file from before the version was kept, or a new one) to
// this one, in one transaction: a scores table of before is rebuilt with every column it shares with
// today's, keeping its rows. Another game doing the same at once waits, then finds it done.
bool bring_up_to_date(sqlite3* db, std::string& why)
{
    Transaction transaction(db);
    if (!transaction.begun()) {
        why = message(db);
        return false;
    }
    int code = SQLITE_OK;
    const int version = user_version(db, code);
    if (code != SQLITE_OK) {
        why = message(db);
        return false;
    }
    if (version == schema_version) {
        return true;
    }
    std::set<std::string> old_columns;
    {
        Statement columns(db, "SELECT name FROM pragma_table_info('scores')");
        while (columns.step() == SQLITE_ROW) {
            old_columns.insert(columns.text(0));
        }
    }
    std::string steps;
    if (!old_columns.empty()) {
        std::string shared;
        for (const char* column : score_columns) {
            if (old_columns.contains(column)) {
                shared += (shared.empty() ? "" : ", ") + std::string(column);
            }
        }
        steps += "ALTER TABLE scores RENAME TO scores_before;";
        steps += create_scores + std::string(";");
        steps += "INSERT INTO scores (" + shared + ") SELECT " + shared + " FROM scores_before;";
        steps += "DROP TABLE scores_before;";
    } else {
        steps += create_scores + std::string(";");
    }
    steps += "CREATE INDEX IF NOT EXISTS scores_by_map ON scores (beatmap_md5);"
             "CREATE TABLE IF NOT EXISTS map_offsets (beatmap_md5 TEXT PRIMARY KEY, offset_ms INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
             "PRAGMA user_version = " + std::to_string(schema_version) + ";";
    if (exec(db, steps) != SQLITE_OK) {
        why = "cannot bring it up to date from version " + std::to_string(version) + ": " + message(db);
        return false;
    }
    if (!transaction.commit()) {
        why = message(db);
        return false;
    }
    return true;
}

// Opens and checks the database in `file`; null, with why, when it cannot be used (`damaged` when that
// is because the file is not a sound database).
std::unique_ptr<sqlite3, ScoresDatabase::CloseDb> open_database(const fs::path& file, std::string& why, bool& damaged)
{
    damaged = false;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, ScoresDatabase::CloseDb> db(raw);
    // Closing checkpoints the log into the file and deletes it: not this one's until it is known sound, so
    // that a damaged file's log is set aside with it as it was.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string name = file.string();
    if (opened != SQLITE_OK) {
        why = "cannot open " + name + ": " + (db ? message(db.get()) : sqlite3_errstr(opened));
        damaged = is_damage(opened);
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), busy_timeout_ms);
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        why = name + " is read-only";
        return nullptr;
    }
    // The version comes first: a newer game's file is not touched, not even switched to WAL.
    int code = SQLITE_OK;
    const int version = user_version(db.get(), code);
    if (code != SQLITE_OK) {
        why = "cannot read " + name + ": " + message(db.get());
        damaged = is_damage(code);
        return nullptr;
    }
    if (version > schema_version) {
        why = name + " was written by a newer version of the game (its version " + std::to_string(version) +
              ", this one knows " + std::to_string(schema_version) + "); it is left as it is";
        return nullptr;
    }
    const auto check = single_value(db.get(), "PRAGMA quick_check", code);
    if (code != SQLITE_OK || check != "ok") {
        why = name + " is damaged (" + (check ? *check : message(db.get())) + ")";
        damaged = is_damage(code) || check.has_value();
        return nullptr;
    }
    const auto mode = single_value(db.get(), "PRAGMA journal_mode = WAL", code);
    if (mode != "wal") {
        why = "cannot use " + name + " in WAL mode: " + (code != SQLITE_OK ? message(db.get()) : mode.value_or(""));
        damaged = is_damage(code);
        return nullptr;
    }
    if (!bring_up_to_date(db.get(), why)) {
        why = "cannot write " + name + ": " + why;
        return nullptr;
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return db;
}

// Moves a damaged database (with its -wal and -shm) beside itself under a name no earlier copy has; the
// name used, or empty (and why in `error`) when it cannot be moved.
fs::path set_aside(const fs::path& file, std::string& error)
{
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = file.string() + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
        std::error_code ignored;
        if (fs::exists(aside + "-wal", ignored) || fs::exists(aside + "-shm", ignored)) {
            continue;
        }
        // Linked first, since a link never replaces an earlier copy: it fails when the name is taken.
        if (link(file.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            error = std::strerror(errno);
            return {};
        }
        if (unlink(file.c_str()) != 0) {
            error = std::strerror(errno);
            unlink(aside.c_str());
            return {};
        }
        for (const char* part : {"-wal", "-shm"}) {
            fs::rename(file.string() + part, aside + part, ignored);
        }
        return aside;
    }
    error = std::strerror(EEXIST);
    return {};
}

// The scores of a best-scores.txt ("<score>\t<set folder>/<file>" lines after a header), read and never
// written: lines that do not read are passed over, a map named twice keeps its better score.
std::map<std::string, int64_t> read_best_scores(const fs::path& file)
{
    std::map<std::string, int64_t> scores;
    // Only a regular file: a FIFO in its place would hold the start still.
    FileText whole = read_regular_file(file);
    std::istringstream in(whole.text ? std::move(*whole.text) : std::string());
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        int64_t score = 0;
        if (tab == std::string::npos || tab + 1 == line.size()) {
            continue;
        }
        const auto [end, failed] = std::from_chars(line.data(), line.data() + tab, score);
        if (failed != std::errc() || end != line.data() + tab) {
            continue;
        }
        const std::string map = line.substr(tab + 1);
        const auto known = scores.find(map);
        scores[map] = known == scores.end() ? score : std::max(known->second, score);
    }
    return scores;
}

} // namespace

void ScoresDatabase::CloseDb::operator()(sqlite3* handle) const
{
    sqlite3_close_v2(handle);
}

fs::path ScoresDatabase::default_file()
{
    const fs::path data = user_data_dir();
    return data.empty() ? fs::path() : data / "scores.db";
}

ScoresDatabase::ScoresDatabase(const fs::path& file)
{
    try {
        open_or_start_afresh(file);
    } catch (const std::exception& error) {
        db.reset();
        unusable_reason = error.what();
    }
    if (!db) {
        problem = std::string(not_kept) + unusable_reason;
    }
}

ScoresDatabase::~ScoresDatabase() = default;

void ScoresDatabase::open_or_start_afresh(const fs::path& file)
{
    if (file.empty()) {
        unusable_reason = "there is no folder for the player's files (neither XDG_DATA_HOME nor HOME is set)";
        return;
    }
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        unusable_reason = "cannot make the folder " + file.parent_path().string() + ": " + error.message();
        return;
    }
    bool damaged = false;
    db = open_database(file, unusable_reason, damaged);
    if (db || !damaged) {
        return;
    }
    // A damaged file is kept for the player (or for mending by hand) and a new one started.
    const std::string damage = unusable_reason;
    std::string move_error;
    const fs::path aside = set_aside(file, move_error);
    if (aside.empty()) {
        unusable_reason = damage + ", and it could not be moved aside: " + move_error;
        return;
    }
    db = open_database(file, unusable_reason, damaged);
    if (db) {
        unusable_reason.clear();
        problem = damage + "; it was moved to " + aside.string() + " and a new one started";
    } else {
        unusable_reason = damage + ", moved to " + aside.string() + "; a new one cannot be started: " + unusable_reason;
    }
}

std::optional<std::string> ScoresDatabase::take_problem()
{
    return std::exchange(problem, std::nullopt);
}

bool ScoresDatabase::fail(std::string* error, const std::string& why)
{
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

bool ScoresDatabase::record(const PlayRow& play, std::string* error)
{
    if (!db) {
        return fail(error, unusable_reason);
    }
    Transaction transaction(db.get());
    if (!transaction.begun() || !insert_play(db.get(), play) || !transaction.commit()) {
        return fail(error, "cannot write the play: " + message(db.get()));
    }
    return true;
}

std::vector<PlayRow> ScoresDatabase::best_plays(const std::string& md5, size_t count)
{
    std::vector<PlayRow> plays;
    if (!db) {
        return plays;
    }
    Statement select(db.get(), (std::string(select_play) +
                                " WHERE beatmap_md5 = ?1 AND result IN ('won', 'lost') ORDER BY score IS NULL, score DESC, played_at, id LIMIT ?2")
                                   .c_str());
    select.bind(1, md5);
    select.bind(2, static_cast<int64_t>(std::min<size_t>(count, INT64_MAX)));
    while (select.step() == SQLITE_ROW) {
        plays.push_back(read_play(select));
    }
    return plays;
}

std::vector<PlayRow> ScoresDatabase::latest_plays(const std::string& md5, size_t count)
{
    std::vector<PlayRow> plays;
    if (!db) {
        return plays;
    }
    Statement select(db.get(), (std::string(select_play) + " WHERE beatmap_md5 = ?1 ORDER BY played_at DESC, id DESC LIMIT ?2").c_str());
    select.bind(1, md5);
    select.bind(2, static_cast<int64_t>(std::min<size_t>(count, INT64_MAX)));
    while (select.step() == SQLITE_ROW) {
        plays.push_back(read_play(select));
    }
    return plays;
}

std::vector<PlayRow> ScoresDatabase::unfinished_plays(const std::string& md5, size_t count)
{
    std::vector<PlayRow> plays;
    if (!db) {
        return plays;
    }
    Statement select(db.get(), (std::string(select_play) + " WHERE beatmap_md5 = ?1 AND result IN ('left', 'quit') "
                                                           "ORDER BY played_at DESC, id DESC LIMIT ?2")
                                   .c_str());
    select.bind(1, md5);
    select.bind(2, static_cast<int64_t>(std::min<size_t>(count, INT64_MAX)));
    while (select.step() == SQLITE_ROW) {
        plays.push_back(read_play(select));
    }
    return plays;
}

std::optional<int64_t> ScoresDatabase::best_score(const std::string& md5)
{
    if (!db) {
        return std::nullopt;
    }
    Statement select(db.get(), "SELECT MAX(score) FROM scores WHERE beatmap_md5 = ?1 AND result IN ('won', 'lost')");
    select.bind(1, md5);
    if (select.step() != SQLITE_ROW || select.is_null(0)) {
        return std::nullopt;
    }
    return select.integer(0);
}

int32_t ScoresDatabase::map_offset(const std::string& md5)
{
    if (!db) {
        return 0;
    }
    Statement select(db.get(), "SELECT offset_ms FROM map_offsets WHERE beatmap_md5 = ?1");
    select.bind(1, md5);
    // What the game writes: a file changed by other hands may hold any number.
    return select.step() == SQLITE_ROW
               ? static_cast<int32_t>(std::clamp<int64_t>(select.integer(0), offset_rule.low, offset_rule.high))
               : 0;
}

bool ScoresDatabase::set_map_offset(const std::string& md5, int32_t ms, std::string* error)
{
    if (!db) {
        return fail(error, unusable_reason);
    }
    Statement upsert(db.get(), "INSERT INTO map_offsets (beatmap_md5, offset_ms) VALUES (?1, ?2) "
                               "ON CONFLICT (beatmap_md5) DO UPDATE SET offset_ms = excluded.offset_ms");
    upsert.bind(1, md5);
    upsert.bind(2, int64_t{ms});
    if (upsert.step() != SQLITE_DONE) {
        return fail(error, "cannot write the map's offset: " + message(db.get()));
    }
    return true;
}

bool ScoresDatabase::import_best_scores(const fs::path& best_scores_file, const fs::path& songs_dir,
                                        std::string* error)
{
    if (!db) {
        return fail(error, unusable_reason);
    }
    Transaction transaction(db.get());
    if (!transaction.begun()) {
        return fail(error, "cannot write: " + message(db.get()));
    }
    {
        Statement done(db.get(), "SELECT 1 FROM meta WHERE key = 'best_scores_imported'");
        if (done.step() == SQLITE_ROW) {
            return true;
        }
    }
    std::error_code missing;
    const auto written = fs::last_write_time(best_scores_file, missing);
    if (!missing) {
        PlayRow play;
        play.result = PlayResult::won;
        play.played_at = utc_timestamp(std::chrono::file_clock::to_sys(written));
        for (const auto& [key, score] : read_best_scores(best_scores_file)) {
            const std::optional<std::string> md5 = beatmap_md5(songs_dir / key);
            if (!md5) {
                continue;
            }
            play.beatmap_md5 = *md5;
            play.score = score;
            if (!insert_play(db.get(), play)) {
                return fail(error, "cannot write the best scores: " + message(db.get()));
            }
        }
    } else if (missing != std::errc::no_such_file_or_directory) {
        return fail(error, "cannot read " + best_scores_file.string() + ": " + missing.message());
    }
    // No file is nothing to bring in, now or later.
    Statement mark(db.get(), "INSERT INTO meta (key, value) VALUES ('best_scores_imported', ?1)");
    mark.bind(1, utc_timestamp(std::chrono::system_clock::now()));
    if (mark.step() != SQLITE_DONE || !transaction.commit()) {
        return fail(error, "cannot write the best scores: " + message(db.get()));
    }
    return true;
}

std::optional<std::string> beatmap_md5(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    md5_ctx context;
    md5_init(&context);
    std::array<char, 1 << 16> buffer;
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        md5_update(&context, static_cast<size_t>(in.gcount()), reinterpret_cast<const uint8_t*>(buffer.data()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(&context, digest.size(), digest.data());
    constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0xf];
    }
    return text;
}

std::string utc_timestamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    const size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text.data(), length);
}
