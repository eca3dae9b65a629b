#include "player_files/scores_database.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <utility>

#include <nettle/md5.h>
#include <sqlite3.h>

#include "player_files/option_rules.h"
#include "player_files/regular_file.h"
#include "player_files/user_dirs.h"

namespace fs = std::filesystem;

namespace {

constexpr int schema_version = 2;
// At the close, plays still waiting for another program's hold on the file wait this much longer.
constexpr int closing_wait_ms = 1000;

constexpr std::string_view not_kept = "Scores are not being kept: ";

constexpr const char* create_map_offsets =
    "CREATE TABLE IF NOT EXISTS map_offsets (beatmap_md5 TEXT PRIMARY KEY, offset_ms INTEGER NOT NULL)";
constexpr const char* create_meta = "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)";
// A map's ten best and its latest plays are read at each selection in song select: each is found in its
// index without looking at the map's other plays.
constexpr const char* create_best_index =
    "CREATE INDEX IF NOT EXISTS scores_best_by_map ON scores (beatmap_md5, score DESC, played_at) "
    "WHERE result IN ('won', 'lost')";
constexpr const char* create_latest_index =
    "CREATE INDEX IF NOT EXISTS scores_latest_by_map ON scores (beatmap_md5, played_at)";
// The index earlier games made, which the two above replace.
constexpr const char* former_index = "scores_by_map";

// Plays of the song as it is: whole, at its own pace, the ship mortal. Only they can be a map's best.
constexpr const char* unpractised = "coalesce(rate, 1) = 1 AND section_start_ms IS NULL AND coalesce(no_fail, 0) = 0";

} // namespace

const char* play_result_name(PlayResult result)
{
    switch (result) {
    case PlayResult::won: return "won";
    case PlayResult::lost: return "lost";
    case PlayResult::left: return "left";
    case PlayResult::quit: return "quit";
    case PlayResult::running: return "running";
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
        ready = code == SQLITE_OK && handle != nullptr;
    }
    bool prepared() const { return ready; }
    // SQLITE_ROW while there are rows, SQLITE_DONE after; anything else is an error.
    int step()
    {
        code = sqlite3_step(handle.get());
        return code;
    }
    int last_code() const { return code; }
    // Ready to step again from the first row, with new values bound.
    void reset() { sqlite3_reset(handle.get()); }

    void bind(int at, int64_t value) { sqlite3_bind_int64(handle.get(), at, value); }
    // Another statement's column as it is stored.
    void bind_column(int at, const Statement& row, int column)
    {
        sqlite3_bind_value(handle.get(), at, sqlite3_column_value(row.handle.get(), column));
    }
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
        return bytes == nullptr ? std::string()
                                : std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(handle.get(), at)));
    }
    std::optional<double> optional_real(int at) const
    {
        return is_null(at) ? std::nullopt : std::optional<double>(real(at));
    }

private:
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> handle;
    int code = SQLITE_OK;
    bool ready = false;
};

// Runs statements that return no rows; the result code.
int exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

std::string message(sqlite3* db) { return sqlite3_errmsg(db); }

// A write transaction, begun at once so that another game's write waits (up to the busy timeout) here
// rather than failing halfway; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* connection) : db(connection), begin_code(exec(db, "BEGIN IMMEDIATE")) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction()
    {
        if (began && !committed) {
            exec(db, "ROLLBACK");
        }
    }
    bool begun() const { return began; }
    // SQLITE_BUSY when another program holds the file.
    int code() const { return begin_code; }
    bool commit()
    {
        committed = exec(db, "COMMIT") == SQLITE_OK;
        return committed;
    }

private:
    sqlite3* db;
    int begin_code;
    bool began = begin_code == SQLITE_OK;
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

// The scores table's columns, each declared once: its name, its type and default as the table is made, and
// how a play's row writes it and reads it back. The table, its reads, its writes and the carrying over of
// an older or damaged file's rows all follow this list, in this order.
struct ScoreColumn {
    const char* name;
    const char* declaration;
    // Null for the id, which the database gives.
    void (*write)(Statement& insert, int at, const PlayRow& play);
    void (*read)(const Statement& row, int at, PlayRow& play);
};

std::optional<int64_t> section_end(const Practice& practice, bool start)
{
    if (!practice.section) {
        return std::nullopt;
    }
    return start ? practice.section->start_ms : practice.section->end_ms;
}

const ScoreColumn score_columns[] = {
    {"id", "INTEGER PRIMARY KEY", nullptr, [](const Statement& r, int i, PlayRow& p) { p.id = r.integer(i); }},
    {"beatmap_md5", "TEXT NOT NULL", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.beatmap_md5); },
     [](const Statement& r, int i, PlayRow& p) { p.beatmap_md5 = r.text(i); }},
    {"played_at", "TEXT NOT NULL", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.played_at); },
     [](const Statement& r, int i, PlayRow& p) { p.played_at = r.text(i); }},
    {"result", "TEXT NOT NULL CHECK (result IN ('won', 'lost', 'left', 'quit'))",
     [](Statement& s, int i, const PlayRow& p) { s.bind(i, std::string(play_result_name(p.result))); },
     [](const Statement& r, int i, PlayRow& p) { p.result = result_from(r.text(i)); }},
    {"score", "INTEGER", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.score); },
     [](const Statement& r, int i, PlayRow& p) { p.score = r.integer(i); }},
    {"accuracy", "REAL", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.accuracy); },
     [](const Statement& r, int i, PlayRow& p) { p.accuracy = r.optional_real(i); }},
    {"perfect", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.perfect}); },
     [](const Statement& r, int i, PlayRow& p) { p.perfect = static_cast<int32_t>(r.integer(i)); }},
    {"good", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.good}); },
     [](const Statement& r, int i, PlayRow& p) { p.good = static_cast<int32_t>(r.integer(i)); }},
    {"bad", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.bad}); },
     [](const Statement& r, int i, PlayRow& p) { p.bad = static_cast<int32_t>(r.integer(i)); }},
    {"miss", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.miss}); },
     [](const Statement& r, int i, PlayRow& p) { p.miss = static_cast<int32_t>(r.integer(i)); }},
    {"max_combo", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.max_combo}); },
     [](const Statement& r, int i, PlayRow& p) { p.max_combo = static_cast<int32_t>(r.integer(i)); }},
    {"mean_error_ms", "REAL", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.mean_error_ms); },
     [](const Statement& r, int i, PlayRow& p) { p.mean_error_ms = r.optional_real(i); }},
    {"unstable_rate", "REAL", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.unstable_rate); },
     [](const Statement& r, int i, PlayRow& p) { p.unstable_rate = r.optional_real(i); }},
    {"paused", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.paused ? 1 : 0}); },
     [](const Statement& r, int i, PlayRow& p) { p.paused = r.integer(i) != 0; }},
    {"offset_ms", "INTEGER DEFAULT 0", [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.offset_ms}); },
     [](const Statement& r, int i, PlayRow& p) { p.offset_ms = static_cast<int32_t>(r.integer(i)); }},
    {"replay", "TEXT", [](Statement& s, int i, const PlayRow& p) { s.bind(i, p.replay); },
     [](const Statement& r, int i, PlayRow& p) {
         if (!r.is_null(i)) {
             p.replay = r.text(i);
         }
     }},
    // Rows carried over from an older file may hold NULL where a play of the song as it is holds its marks.
    {"rate", "REAL DEFAULT 1",
     [](Statement& s, int i, const PlayRow& p) { s.bind(i, static_cast<double>(p.practice.rate_percent) / 100.0); },
     [](const Statement& r, int i, PlayRow& p) {
         if (!r.is_null(i)) {
             p.practice.rate_percent = static_cast<int32_t>(std::lround(r.real(i) * 100.0));
         }
     }},
    // A section is both ends or none: the start is read with the end.
    {"section_start_ms", "INTEGER",
     [](Statement& s, int i, const PlayRow& p) { s.bind(i, section_end(p.practice, true)); },
     [](const Statement&, int, PlayRow&) {}},
    {"section_end_ms", "INTEGER",
     [](Statement& s, int i, const PlayRow& p) { s.bind(i, section_end(p.practice, false)); },
     [](const Statement& r, int i, PlayRow& p) {
         if (!r.is_null(i - 1) && !r.is_null(i)) {
             p.practice.section =
                 SongSection{static_cast<int32_t>(r.integer(i - 1)), static_cast<int32_t>(r.integer(i))};
         }
     }},
    {"no_fail", "INTEGER DEFAULT 0",
     [](Statement& s, int i, const PlayRow& p) { s.bind(i, int64_t{p.practice.no_fail ? 1 : 0}); },
     [](const Statement& r, int i, PlayRow& p) { p.practice.no_fail = !r.is_null(i) && r.integer(i) != 0; }},
};

// "CREATE TABLE scores (id INTEGER PRIMARY KEY, beatmap_md5 TEXT NOT NULL, ...)".
std::string create_scores_sql()
{
    std::string sql = "CREATE TABLE scores (";
    for (const ScoreColumn& column : score_columns) {
        sql += std::string(&column == score_columns ? "" : ", ") + column.name + " " + column.declaration;
    }
    return sql + ")";
}

// "SELECT id, beatmap_md5, ... FROM scores": every column, in order.
std::string select_play_sql()
{
    std::string sql = "SELECT ";
    for (const ScoreColumn& column : score_columns) {
        sql += std::string(&column == score_columns ? "" : ", ") + column.name;
    }
    return sql + " FROM scores";
}

bool insert_play(sqlite3* db, const PlayRow& play)
{
    std::string names;
    std::string values;
    int at = 0;
    for (const ScoreColumn& column : score_columns) {
        if (column.write != nullptr) {
            ++at;
            names += std::string(at == 1 ? "" : ", ") + column.name;
            values += (at == 1 ? "?" : ", ?") + std::to_string(at);
        }
    }
    Statement insert(db, ("INSERT INTO scores (" + names + ") VALUES (" + values + ")").c_str());
    if (!insert.prepared()) {
        return false;
    }
    at = 0;
    for (const ScoreColumn& column : score_columns) {
        if (column.write != nullptr) {
            column.write(insert, ++at, play);
        }
    }
    return insert.step() == SQLITE_DONE;
}

PlayRow read_play(const Statement& row)
{
    PlayRow play;
    int at = 0;
    for (const ScoreColumn& column : score_columns) {
        column.read(row, at++, play);
    }
    return play;
}

bool is_busy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// What a database's file holds, as far as the game is concerned.
struct Layout {
    std::set<std::string> tables;
    std::set<std::string> indexes;
    // A trigger, a view or an index the game does not make, or a table of its own laid out otherwise: the
    // game's writes could fail on it. Empty when there is none.
    std::string foreign;
};

std::set<std::string> columns_of(sqlite3* db, const std::string& table)
{
    std::set<std::string> columns;
    Statement info(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str());
    while (info.step() == SQLITE_ROW) {
        columns.insert(info.text(0));
    }
    return columns;
}

// Reads the file's layout; `code` is that of the read (not SQLITE_OK: it could not be read).
Layout read_layout(sqlite3* db, int version, int& code)
{
    Layout layout;
    Statement objects(db, "SELECT type, name, tbl_name FROM sqlite_master");
    if (!objects.prepared()) {
        code = objects.last_code();
        return layout;
    }
    const std::set<std::string> own_tables = {"scores", "map_offsets", "meta"};
    const std::set<std::string> own_indexes = {"scores_best_by_map", "scores_latest_by_map", former_index};
    while (objects.step() == SQLITE_ROW) {
        const std::string type = objects.text(0);
        const std::string name = objects.text(1);
        const std::string table = objects.text(2);
        if (type == "table") {
            layout.tables.insert(name);
        } else if (type == "index") {
            layout.indexes.insert(name);
            // An index of an older game goes with its table when that is rebuilt.
            const bool made_by_the_game = own_indexes.contains(name) || name.starts_with("sqlite_autoindex_");
            if (!made_by_the_game && own_tables.contains(table) && version == schema_version &&
                layout.foreign.empty()) {
                layout.foreign = "an index " + name + " on " + table;
            }
        } else if (layout.foreign.empty()) {
            layout.foreign = "a " + type + " " + name;
        }
    }
    code = objects.last_code() == SQLITE_DONE ? SQLITE_OK : objects.last_code();
    if (code != SQLITE_OK || !layout.foreign.empty()) {
        return layout;
    }
    std::set<std::string> scores_columns;
    for (const ScoreColumn& column : score_columns) {
        scores_columns.insert(column.name);
    }
    const std::pair<const char*, std::set<std::string>> expected[] = {
        {"scores", scores_columns}, {"map_offsets", {"beatmap_md5", "offset_ms"}}, {"meta", {"key", "value"}}};
    for (const auto& [table, columns] : expected) {
        // An older game's scores table is rebuilt with today's columns.
        const bool rebuilt = table == std::string_view("scores") && version < schema_version;
        if (layout.tables.contains(table) && !rebuilt && columns_of(db, table) != columns) {
            layout.foreign = "a table " + std::string(table) + " with other columns";
            break;
        }
    }
    return layout;
}

// Reads a little of each table, at both ends of scores: a file damaged beyond its first pages fails here,
// without the time a check of every page takes.
int probe(sqlite3* db, const Layout& layout)
{
    std::vector<const char*> reads;
    if (layout.tables.contains("scores")) {
        reads.insert(reads.end(), {"SELECT max(id) FROM scores", "SELECT min(id) FROM scores"});
    }
    if (layout.tables.contains("map_offsets")) {
        reads.push_back("SELECT count(*) FROM map_offsets");
    }
    if (layout.tables.contains("meta")) {
        reads.push_back("SELECT count(*) FROM meta");
    }
    for (const char* sql : reads) {
        Statement read(db, sql);
        if (!read.prepared()) {
            return read.last_code();
        }
        while (read.step() == SQLITE_ROW) {
        }
        if (read.last_code() != SQLITE_DONE) {
            return read.last_code();
        }
    }
    return SQLITE_OK;
}

// What opening a file came to.
enum class Opening { opened, locked, damaged, foreign, refused };

// What the file lacks of today's layout, as the statements that make it; empty when it lacks nothing.
std::string steps_to_bring_up_to_date(sqlite3* db, const Layout& layout, int version)
{
    std::string steps;
    if (version < schema_version && layout.tables.contains("scores")) {
        // Rebuilt with every column it shares with today's, keeping its rows.
        const std::set<std::string> old_columns = columns_of(db, "scores");
        std::string shared;
        for (const ScoreColumn& column : score_columns) {
            if (old_columns.contains(column.name)) {
                shared += (shared.empty() ? "" : ", ") + std::string(column.name);
            }
        }
        steps += "ALTER TABLE scores RENAME TO scores_before;";
        steps += create_scores_sql() + ";";
        steps += "INSERT INTO scores (" + shared + ") SELECT " + shared + " FROM scores_before;";
        steps += "DROP TABLE scores_before;";
    } else if (!layout.tables.contains("scores")) {
        steps += create_scores_sql() + ";";
    }
    const bool rebuilt = !steps.empty();
    if (rebuilt || !layout.tables.contains("map_offsets")) {
        steps += create_map_offsets + std::string(";");
    }
    if (rebuilt || !layout.tables.contains("meta")) {
        steps += create_meta + std::string(";");
    }
    if (rebuilt || !layout.indexes.contains("scores_best_by_map")) {
        steps += create_best_index + std::string(";");
    }
    if (rebuilt || !layout.indexes.contains("scores_latest_by_map")) {
        steps += create_latest_index + std::string(";");
    }
    if (layout.indexes.contains(former_index)) {
        steps += "DROP INDEX IF EXISTS " + std::string(former_index) + ";";
    }
    if (!steps.empty() || version != schema_version) {
        steps += "PRAGMA user_version = " + std::to_string(schema_version) + ";";
    }
    return steps;
}

// Brings the file to today's layout: an older version's (0: a file from before the version was kept, or a
// new one) and one missing a table or an index. Written in one transaction, only when something is
// missing; another game doing the same at once finds it done.
Opening bring_up_to_date(sqlite3* db, const std::string& name, std::string& why)
{
    int code = SQLITE_OK;
    int version = user_version(db, code);
    Layout layout;
    if (code == SQLITE_OK) {
        layout = read_layout(db, version, code);
    }
    if (code == SQLITE_OK && layout.foreign.empty()) {
        code = probe(db, layout);
    }
    const auto trouble = [&](int failed, const std::string& doing) {
        if (is_damage(failed)) {
            why = name + " is damaged (" + message(db) + ")";
            return Opening::damaged;
        }
        why = doing + name + ": " + message(db);
        return is_busy(failed) ? Opening::locked : Opening::refused;
    };
    if (code != SQLITE_OK) {
        return trouble(code, "cannot read ");
    }
    if (!layout.foreign.empty()) {
        why = name + " holds what the game does not make (" + layout.foreign + ")";
        return Opening::foreign;
    }
    if (steps_to_bring_up_to_date(db, layout, version).empty()) {
        return Opening::opened;
    }
    Transaction transaction(db);
    if (!transaction.begun()) {
        return trouble(transaction.code(), "cannot write ");
    }
    // Read again inside the transaction: another game may have done it meanwhile.
    version = user_version(db, code);
    if (code == SQLITE_OK) {
        layout = read_layout(db, version, code);
    }
    if (code != SQLITE_OK) {
        return trouble(code, "cannot read ");
    }
    const std::string steps = steps_to_bring_up_to_date(db, layout, version);
    if (const int done = exec(db, steps); done != SQLITE_OK) {
        why = "cannot bring " + name + " up to date from version " + std::to_string(version) + ": " + message(db);
        return is_busy(done) ? Opening::locked : is_damage(done) ? Opening::damaged : Opening::refused;
    }
    if (!transaction.commit()) {
        return trouble(sqlite3_errcode(db), "cannot write ");
    }
    return Opening::opened;
}

// Opens the database in `file` into `db`, without waiting longer than `wait_ms` for another program's
// hold on it; why, when it cannot be used.
Opening open_database(const fs::path& file, int wait_ms, std::unique_ptr<sqlite3, ScoresDatabase::CloseDb>& db,
                      std::string& why)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.reset(raw);
    // Closing checkpoints the log into the file and deletes it: not this one's until it is known sound, so
    // that a damaged file's log is set aside with it as it was.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string name = file.string();
    const auto failed = [&](Opening outcome) {
        db.reset();
        return outcome;
    };
    if (opened != SQLITE_OK) {
        why = "cannot open " + name + ": " + (db ? message(db.get()) : sqlite3_errstr(opened));
        return failed(is_damage(opened) ? Opening::damaged : Opening::refused);
    }
    sqlite3_busy_timeout(db.get(), wait_ms);
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        why = name + " is read-only";
        return failed(Opening::refused);
    }
    // The version comes first: a newer game's file is not touched, not even switched to WAL.
    int code = SQLITE_OK;
    const int version = user_version(db.get(), code);
    if (code != SQLITE_OK) {
        why = "cannot read " + name + ": " + message(db.get());
        return failed(is_busy(code) ? Opening::locked : is_damage(code) ? Opening::damaged : Opening::refused);
    }
    if (version > schema_version) {
        why = name + " was written by a newer version of the game (its version " + std::to_string(version) +
              ", this one knows " + std::to_string(schema_version) + "); it is left as it is";
        return failed(Opening::refused);
    }
    const auto mode = single_value(db.get(), "PRAGMA journal_mode = WAL", code);
    if (mode != "wal") {
        why = "cannot use " + name + " in WAL mode: " + (code != SQLITE_OK ? message(db.get()) : mode.value_or(""));
        return failed(is_busy(code) ? Opening::locked : is_damage(code) ? Opening::damaged : Opening::refused);
    }
    const Opening outcome = bring_up_to_date(db.get(), name, why);
    if (outcome != Opening::opened) {
        return failed(outcome);
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return Opening::opened;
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

// Copies what still reads of a database set aside into a new one: every play row by row (a damaged page or
// row is passed over, and the rows after it read on), the maps' offsets and the marks of what was done. The
// copy is only read. The number of plays carried over.
int64_t carry_over(const fs::path& from, sqlite3* to)
{
    std::error_code ignored;
    const bool had_shm = fs::exists(from.string() + "-shm", ignored);
    int64_t carried = 0;
    {
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(from.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        const std::unique_ptr<sqlite3, ScoresDatabase::CloseDb> old(raw);
        const std::set<std::string> columns =
            opened == SQLITE_OK ? columns_of(old.get(), "scores") : std::set<std::string>{};
        Transaction transaction(to);
        if (!columns.empty() && transaction.begun()) {
            // A view has no rowid of its own, but the game's id.
            const std::string id_column = columns.contains("id") ? "id" : "rowid";
            std::string read = "SELECT " + id_column;
            std::string write = "INSERT INTO scores (id";
            std::string values = "VALUES (?1";
            for (size_t i = 1; i < std::size(score_columns); ++i) {
                const std::string column = score_columns[i].name;
                read += ", " + (columns.contains(column) ? column : "NULL");
                write += ", " + column;
                values += ", ?" + std::to_string(i + 1);
            }
            Statement rows(old.get(),
                           (read + " FROM scores WHERE " + id_column + " >= ?1 ORDER BY " + id_column).c_str());
            Statement insert(to, (write + ") " + values + ")").c_str());
            // The highest id there is, to know when to stop stepping over a damaged stretch.
            int64_t highest = INT64_MIN;
            for (const char* sql :
                 {"SELECT max(%) FROM scores", "SELECT max(%) FROM scores INDEXED BY scores_latest_by_map",
                  "SELECT max(%) FROM scores INDEXED BY scores_by_map"}) {
                std::string query = sql;
                query.replace(query.find('%'), 1, id_column);
                Statement top(old.get(), query.c_str());
                if (top.step() == SQLITE_ROW && !top.is_null(0)) {
                    highest = std::max(highest, top.integer(0));
                }
            }
            // Ids are tried one at a time past what does not read, up to so many.
            int64_t tries_left = 1000000;
            int64_t from_id = INT64_MIN;
            while (rows.prepared() && insert.prepared() && tries_left-- > 0) {
                rows.reset();
                rows.bind(1, from_id);
                bool read_any = false;
                while (rows.step() == SQLITE_ROW) {
                    read_any = true;
                    const int64_t id = rows.integer(0);
                    for (int i = 0; i < static_cast<int>(std::size(score_columns)); ++i) {
                        insert.bind_column(i + 1, rows, i);
                    }
                    // A row that breaks a rule of today's table stays behind.
                    carried += insert.step() == SQLITE_DONE ? 1 : 0;
                    insert.reset();
                    if (id == INT64_MAX) {
                        break;
                    }
                    from_id = id + 1;
                }
                if (!is_damage(rows.last_code())) {
                    break;
                }
                // A damaged page or row: read on from the next id after it.
                if (!read_any) {
                    if (from_id >= highest) {
                        break;
                    }
                    ++from_id;
                }
            }
        }
        for (const char* table : {"map_offsets", "meta"}) {
            Statement rows(old.get(), ("SELECT * FROM " + std::string(table)).c_str());
            Statement insert(to, ("INSERT OR REPLACE INTO " + std::string(table) + " VALUES (?1, ?2)").c_str());
            while (rows.prepared() && insert.prepared() && rows.step() == SQLITE_ROW) {
                insert.bind_column(1, rows, 0);
                insert.bind_column(2, rows, 1);
                insert.step();
                insert.reset();
            }
        }
        if (transaction.begun() && !transaction.commit()) {
            carried = 0;
        }
    }
    // Reading made the copy's -shm: it goes, leaving the copy as it was.
    if (!had_shm) {
        fs::remove(from.string() + "-shm", ignored);
    }
    return carried;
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

void ScoresDatabase::CloseDb::operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }

fs::path ScoresDatabase::default_file()
{
    const fs::path data = user_data_dir();
    return data.empty() ? fs::path() : data / "scores.db";
}

ScoresDatabase::ScoresDatabase(const fs::path& where) : file(where)
{
    try {
        open_or_start_afresh();
    } catch (const std::exception& error) {
        db.reset();
        waiting_to_open = false;
        unusable_reason = error.what();
    }
    if (!usable()) {
        problem = std::string(not_kept) + unusable_reason;
    }
}

ScoresDatabase::~ScoresDatabase() { finish(); }

void ScoresDatabase::finish()
{
    if (waiting.empty()) {
        return;
    }
    wait_ms = closing_wait_ms;
    if (db) {
        sqlite3_busy_timeout(db.get(), wait_ms);
    }
    try {
        write_waiting_plays();
    } catch (const std::exception&) {
    }
    if (!waiting.empty()) {
        std::fprintf(stderr, "%zu %s could not be kept: %s\n", waiting.size(), waiting.size() == 1 ? "play" : "plays",
                     unusable_reason.empty()
                         ? ("another program held " + file.string() + " until the game closed").c_str()
                         : unusable_reason.c_str());
        waiting.clear();
    }
    wait_ms = 0;
    if (db) {
        sqlite3_busy_timeout(db.get(), wait_ms);
    }
}

void ScoresDatabase::open_or_start_afresh()
{
    waiting_to_open = false;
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
    std::string why;
    switch (open_database(file, wait_ms, db, why)) {
    case Opening::opened: unusable_reason.clear(); return;
    case Opening::locked:
        waiting_to_open = true;
        unusable_reason = "another program holds " + file.string();
        return;
    case Opening::refused: unusable_reason = why; return;
    case Opening::damaged:
    case Opening::foreign: start_afresh(why); return;
    }
}

void ScoresDatabase::start_afresh(const std::string& damage)
{
    if (db) {
        // The damaged file's log goes aside with it as it is.
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        db.reset();
    }
    std::string move_error;
    const fs::path aside = set_aside(file, move_error);
    if (aside.empty()) {
        unusable_reason = damage + ", and it could not be moved aside: " + move_error;
        return;
    }
    std::string why;
    const Opening outcome = open_database(file, wait_ms, db, why);
    if (outcome != Opening::opened) {
        waiting_to_open = outcome == Opening::locked;
        unusable_reason = damage + ", moved to " + aside.string() + "; a new one cannot be started: " + why;
        problem = std::string(not_kept) + unusable_reason;
        return;
    }
    unusable_reason.clear();
    const int64_t carried = carry_over(aside, db.get());
    problem = damage + "; it was moved to " + aside.string() + " and a new one started" +
              (carried == 0 ? std::string()
                            : " with the " + std::to_string(carried) + (carried == 1 ? " play" : " plays") +
                                  " that could still be read");
}

bool ScoresDatabase::after_damage(int code)
{
    if (!is_damage(code) || !db) {
        return false;
    }
    start_afresh(file.string() + " is damaged (" + message(db.get()) + ")");
    return true;
}

std::optional<std::string> ScoresDatabase::take_problem() { return std::exchange(problem, std::nullopt); }

bool ScoresDatabase::fail(std::string* error, const std::string& why)
{
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

namespace {

// Writes plays in one transaction: SQLITE_OK, or the code of what stopped it (nothing is written then).
int write_plays(sqlite3* db, const std::vector<PlayRow>& plays)
{
    Transaction transaction(db);
    if (!transaction.begun()) {
        return transaction.code();
    }
    for (const PlayRow& play : plays) {
        if (!insert_play(db, play)) {
            return sqlite3_errcode(db);
        }
    }
    return transaction.commit() ? SQLITE_OK : sqlite3_errcode(db);
}

} // namespace

void ScoresDatabase::write_waiting_plays()
{
    if (waiting_to_open) {
        open_or_start_afresh();
        if (!usable() && !waiting.empty()) {
            problem = std::string(not_kept) + unusable_reason;
        }
    }
    if (!db || waiting.empty()) {
        return;
    }
    int code = write_plays(db.get(), waiting);
    if (after_damage(code) && db) {
        code = write_plays(db.get(), waiting);
    }
    if (code == SQLITE_OK) {
        waiting.clear();
    } else if (!is_busy(code)) {
        problem = "The " + std::string(waiting.size() == 1 ? "play" : "plays") +
                  " that waited could not be kept: " + message(db.get());
        waiting.clear();
    }
}

bool ScoresDatabase::record(const PlayRow& play, std::string* error)
{
    write_waiting_plays();
    if (!usable()) {
        return fail(error, unusable_reason);
    }
    if (db && waiting.empty()) {
        int code = write_plays(db.get(), {play});
        if (after_damage(code) && db) {
            code = write_plays(db.get(), {play});
        }
        if (code == SQLITE_OK) {
            return true;
        }
        if (!db) {
            return fail(error, unusable_reason);
        }
        if (!is_busy(code)) {
            return fail(error, "cannot write the play: " + message(db.get()));
        }
    }
    waiting.push_back(play);
    problem = "The last " +
              (waiting.size() == 1 ? std::string("play is") : std::to_string(waiting.size()) + " plays are") +
              " kept in memory until another program lets go of " + file.string();
    return true;
}

std::vector<PlayRow> ScoresDatabase::read_plays(const char* filter, const std::string& md5, size_t count)
{
    write_waiting_plays();
    // Read again from the new file when damage shows.
    for (int attempt = 0; attempt < 2 && db; ++attempt) {
        std::vector<PlayRow> plays;
        Statement select(db.get(), (select_play_sql() + filter).c_str());
        select.bind(1, md5);
        select.bind(2, static_cast<int64_t>(std::min<size_t>(count, INT64_MAX)));
        while (select.step() == SQLITE_ROW) {
            plays.push_back(read_play(select));
        }
        if (!after_damage(select.last_code())) {
            return plays;
        }
    }
    return {};
}

std::vector<PlayRow> ScoresDatabase::best_plays(const std::string& md5, size_t count)
{
    return read_plays(" WHERE beatmap_md5 = ?1 AND result IN ('won', 'lost') ORDER BY score DESC, played_at, id "
                      "LIMIT ?2",
                      md5, count);
}

std::vector<PlayRow> ScoresDatabase::latest_plays(const std::string& md5, size_t count)
{
    return read_plays(" WHERE beatmap_md5 = ?1 ORDER BY played_at DESC, id DESC LIMIT ?2", md5, count);
}

std::vector<PlayRow> ScoresDatabase::unfinished_plays(const std::string& md5, size_t count)
{
    std::vector<PlayRow> plays;
    if (!db) {
        return plays;
    }
    Statement select(db.get(), (select_play_sql() + " WHERE beatmap_md5 = ?1 AND result IN ('left', 'quit') "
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
    write_waiting_plays();
    if (!db) {
        return std::nullopt;
    }
    // A score missing (NULL) sorts last, as in best_plays.
    Statement select(db.get(), ("SELECT score FROM scores WHERE beatmap_md5 = ?1 AND result IN ('won', 'lost') AND " +
                                std::string(unpractised) + " ORDER BY score DESC LIMIT 1")
                                   .c_str());
    select.bind(1, md5);
    if (select.step() != SQLITE_ROW || select.is_null(0)) {
        after_damage(select.last_code());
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

bool ScoresDatabase::import_best_scores(const fs::path& best_scores_file, const fs::path& songs_dir, std::string* error)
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
