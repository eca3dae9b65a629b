/*
 * Checks the store of plays and map offsets against real SQLite files, with a second raw
 * connection to look into a file, alter it or lock it as another program would. The tests
 * repeatedly close the store and open the file again, since bringing up to date, mending and
 * setting aside happen around opening. Plays are recorded and then read back as best, latest or
 * unfinished lists, on whole files and on damaged, locked, older, newer or unwritable ones. Some
 * cases need a second process, to write at the same time or to give up root's rights.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player_files/scores_database.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are in the file when this returns.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A connection of the test's own, to look into the file beside the game's.
class RawDb {
public:
    // SQLite creates the file on first use if it is missing, which the tests that lay out an older
    // or a newer database rely on.
    explicit RawDb(const fs::path& file) { sqlite3_open(file.c_str(), &db); }
    ~RawDb() { sqlite3_close(db); }
    // A copy would hold the same connection and close it a second time.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs one or several statements separated by semicolons. An SQL error fails the current test
    // but does not end it.
    void exec(const std::string& sql)
    {
        char* message = nullptr;
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(message, nullptr) << sql << ": " << message;
        // The message belongs to SQLite and has to be released with its own function, which
        // accepts null when there was no error.
        sqlite3_free(message);
    }
    // Gives the first column of the first row as text. No row, a NULL and a statement that does
    // not compile all come back as an empty string, so a comparison with a non-empty text also
    // proves that the query worked.
    std::string value(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        std::string text;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            // Copied before the statement is finalized, because the text belongs to the statement.
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return text;
    }

private:
    sqlite3* db = nullptr;
};

const std::string map_a(32, 'a');
// Sorted inside the subquery so that the joined names can be compared with one fixed string.
const std::string indexes_of_scores =
    "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scores' "
    "ORDER BY name)";
const std::string map_b(32, 'b');

// The fields not given keep their defaults: the play counts as won, as the song unpractised, and
// has no accuracy or replay.
PlayRow play(const std::string& md5, int64_t score, const std::string& played_at)
{
    PlayRow row;
    row.beatmap_md5 = md5;
    row.score = score;
    row.played_at = played_at;
    return row;
}

TEST(ScoresDatabaseTest, AFreshDatabaseIsInWalModeAtItsVersionAndWaitsForAnotherWriter)
{
    ScratchDir scratch;
    // The inner folder does not exist yet, so opening the store has to create it.
    const fs::path file = scratch.path() / "zyndra" / "scores.db";
    ScoresDatabase scores(file);
    ASSERT_TRUE(scores.usable());
    EXPECT_EQ(scores.take_problem(), std::nullopt);

    RawDb raw(file);
    // WAL mode is stored in the file, so this second connection sees what the store chose.
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.value("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('scores', 'map_offsets', 'meta')"), "3");
    EXPECT_EQ(raw.value("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%beatmap_md5%'"),
              "scores");

    // Another game holding the file for a moment: the play is kept until it lets go, rather than lost.
    raw.exec("BEGIN IMMEDIATE");
    // BEGIN IMMEDIATE holds the write lock until the COMMIT 300 ms later. The main thread does not
    // use this connection before the join.
    std::thread other([&raw] {
        std::this_thread::sleep_for(300ms);
        raw.exec("COMMIT");
    });
    std::string error;
    EXPECT_TRUE(scores.record(play(map_a, 1, "2026-01-01T00:00:00Z"), &error)) << error;
    other.join();
    // Asked after the lock is gone, so it confirms that the play was not lost on the way.
    EXPECT_EQ(scores.best_score(map_a), 1);

    // The default file is in the player's data folder.
    const char* before = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer getenv gave. Whether the
    // variable was set at all is remembered too, as unset and empty are different.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(ScoresDatabase::default_file(), fs::path("/data/home/zyndra/scores.db"));
    if (saved) {
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(ScoresDatabaseTest, PlaysAreKeptAndTheBestComeBackHighestThenEarliest)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    PlayRow full = play(map_a, 900, utc_timestamp(sys_days{2026y / 12 / 17} + 15h + 4min + 5s));
    full.result = PlayResult::lost;
    // This and the other two fractions can be held exactly in binary, so they can be compared for
    // equality after the round trip.
    full.accuracy = 0.875;
    full.perfect = 310;
    full.good = 40;
    full.bad = 7;
    full.miss = 3;
    full.max_combo = 212;
    full.mean_error_ms = -4.25;
    full.unstable_rate = 118.5;
    full.paused = true;
    full.offset_ms = -15;
    full.replay = "replay-1.zr";
    // Checks the text form of the time on its own, since the order of plays is checked with these
    // texts below.
    EXPECT_EQ(full.played_at, "2026-12-17T15:04:05Z");
    {
        // The inner block closes this store, so the reads below come from the file and not from
        // anything it kept in memory.
        ScoresDatabase scores(file);
        std::string error;
        ASSERT_TRUE(scores.record(full, &error)) << error;
        // Of the two plays with 1200 points, the later one is recorded first. An order by
        // insertion would therefore give the wrong one first; the earlier date has to win.
        for (const PlayRow& row :
             {play(map_a, 1200, "2026-12-18T10:00:00Z"), play(map_a, 1200, "2026-12-16T10:00:00Z"),
              play(map_a, 300, "2026-12-01T10:00:00Z"), play(map_b, 5000, "2026-12-01T10:00:00Z")}) {
            ASSERT_TRUE(scores.record(row, &error)) << error;
        }
        // Kept, but a song not played to its end ranks nowhere.
        for (const PlayResult unfinished : {PlayResult::left, PlayResult::quit}) {
            // 9000 is more than any finished play of this map, so it would lead the list if
            // unfinished plays were ranked.
            PlayRow row = play(map_a, 9000, "2026-12-19T10:00:00Z");
            row.result = unfinished;
            ASSERT_TRUE(scores.record(row, &error)) << error;
        }
    }

    // Read by another game later.
    ScoresDatabase scores(file);
    const std::vector<PlayRow> best = scores.best_plays(map_a);
    // The four are the lost play and three won ones. A lost play ranks, while those left or quit
    // and the play of the other map do not.
    ASSERT_EQ(best.size(), 4u);
    const std::vector<std::pair<int64_t, std::string>> expected = {{1200, "2026-12-16T10:00:00Z"},
                                                                   {1200, "2026-12-18T10:00:00Z"},
                                                                   {900, "2026-12-17T15:04:05Z"},
                                                                   {300, "2026-12-01T10:00:00Z"}};
    for (size_t i = 0; i < best.size(); ++i) {
        EXPECT_EQ(best[i].score, expected[i].first) << i;
        EXPECT_EQ(best[i].played_at, expected[i].second) << i;
        EXPECT_EQ(best[i].beatmap_md5, map_a) << i;
    }
    EXPECT_EQ(scores.best_plays(map_a, 2).size(), 2u);
    // Latest goes by the date played, and for equal dates by what was written last. Quit and left
    // share the 19th, so quit comes first. Third is the play of the 18th, although those of the
    // 16th and the 1st were recorded after it.
    const std::vector<PlayRow> latest = scores.latest_plays(map_a, 3);
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0].result, PlayResult::quit) << "the unfinished ones too, the last written first";
    EXPECT_EQ(latest[1].result, PlayResult::left);
    EXPECT_EQ(latest[2].played_at, "2026-12-18T10:00:00Z");
    // Those left or quit on their own, for the list under the best.
    const std::vector<PlayRow> unfinished = scores.unfinished_plays(map_a);
    ASSERT_EQ(unfinished.size(), 2u);
    EXPECT_EQ(unfinished[0].result, PlayResult::quit);
    EXPECT_EQ(unfinished[1].result, PlayResult::left);
    EXPECT_EQ(scores.unfinished_plays(map_a, 1).size(), 1u);
    EXPECT_TRUE(scores.unfinished_plays(map_b).empty());

    // Every figure of a play comes back as it went in.
    const PlayRow& back = best[2];
    // The id is given by the database; the play passed in had none set.
    EXPECT_GT(back.id, 0);
    EXPECT_EQ(back.result, PlayResult::lost);
    EXPECT_EQ(back.accuracy, 0.875);
    // std::tie compares the five counts as one tuple, so a single mismatch fails the check.
    EXPECT_EQ(std::tie(back.perfect, back.good, back.bad, back.miss, back.max_combo),
              std::tie(full.perfect, full.good, full.bad, full.miss, full.max_combo));
    EXPECT_EQ(back.mean_error_ms, -4.25);
    EXPECT_EQ(back.unstable_rate, 118.5);
    EXPECT_TRUE(back.paused);
    EXPECT_EQ(back.offset_ms, -15);
    EXPECT_EQ(back.replay, "replay-1.zr");
    EXPECT_EQ(best[0].accuracy, std::nullopt) << "not known stays unknown";
    EXPECT_EQ(best[0].replay, std::nullopt);
    EXPECT_EQ(best[0].result, PlayResult::won);

    EXPECT_EQ(scores.best_score(map_a), 1200);
    EXPECT_EQ(scores.best_score(map_b), 5000);
    // An unknown map gives no best score, which is not the same as a score of 0.
    EXPECT_EQ(scores.best_score("never played"), std::nullopt);
    EXPECT_TRUE(scores.best_plays("never played").empty());
}

TEST(ScoresDatabaseTest, EachMapKeepsItsOwnOffset)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    {
        ScoresDatabase scores(file);
        // A map without a stored offset reads as 0, so a caller cannot tell it from one set to 0.
        EXPECT_EQ(scores.map_offset(map_a), 0) << "none set";
        std::string error;
        ASSERT_TRUE(scores.set_map_offset(map_a, -25, &error)) << error;
        ASSERT_TRUE(scores.set_map_offset(map_b, 12, &error)) << error;
        // Set a second time: the value replaces -25 and is not added to it.
        ASSERT_TRUE(scores.set_map_offset(map_a, 40, &error)) << error;
    }
    ScoresDatabase scores(file);
    EXPECT_EQ(scores.map_offset(map_a), 40) << "the last one set";
    EXPECT_EQ(scores.map_offset(map_b), 12);
}

// The game writes offsets from -300 to 300 ms; a file changed by other hands may hold any number, which
// read as it is would lose the song at once.
TEST(ScoresDatabaseTest, AMapOffsetOutsideTheRangeTheGameWritesIsReadAtItsEdge)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    // Opens and closes the store once so that the tables exist before the raw connection writes
    // into them.
    ScoresDatabase(file).map_offset(map_a);
    struct Case {
        const char* stored;
        int32_t read;
    };
    // The value has to be limited while it is still 64 bits wide. Narrowed first, 2147483648 would
    // turn into -2147483648 and be read as -300 instead of 300. The last two cases lie inside the
    // range and come back unchanged.
    const Case cases[] = {{"2147483648", 300},   {"-2147483648", -300},  {"2147483647", 300},
                          {"-2147483649", -300}, {"1000000000000", 300}, {"301", 300},
                          {"-301", -300},        {"-300", -300},         {"299", 299}};
    for (const Case& c : cases) {
        // The same map is written each time, so OR REPLACE puts the new value in place of the
        // previous case's.
        RawDb(file).exec("INSERT OR REPLACE INTO map_offsets (beatmap_md5, offset_ms) VALUES ('" + map_a + "', " +
                         c.stored + ")");
        EXPECT_EQ(ScoresDatabase(file).map_offset(map_a), c.read) << c.stored;
    }
}

TEST(ScoresDatabaseTest, APractisedPlayIsListedWithItsMarksButIsNeverTheMapsBest)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    ScoresDatabase scores(file);
    const Practice practices[] = {{150, std::nullopt, false},
                                  {100, SongSection{30000, 70000}, false},
                                  {100, std::nullopt, true},
                                  {55, SongSection{0, 2000}, true}};
    // The practised plays get 1000, 1001, 1002 and 1003, all above the 500 of the ordinary play,
    // so a best score that counted them would be wrong in plain sight.
    int64_t score = 1000;
    for (const Practice& practice : practices) {
        PlayRow practised = play(map_a, score++, "2026-03-01T00:00:00Z");
        practised.practice = practice;
        ASSERT_TRUE(scores.record(practised));
    }
    ASSERT_TRUE(scores.record(play(map_a, 500, "2026-03-02T00:00:00Z")));
    EXPECT_EQ(scores.best_score(map_a), 500) << "only the play of the song as it is";
    const std::vector<PlayRow> listed = scores.best_plays(map_a);
    ASSERT_EQ(listed.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        // The list is highest first and the scores rose as the plays were recorded, so the
        // practices come back in reverse: listed[0] holds practices[3].
        EXPECT_EQ(listed[i].practice, practices[3 - i]) << i;
    }
    EXPECT_TRUE(listed[4].practice.none());
    RawDb raw(file);
    // The table holds the rate as a factor: 150 hundredths is stored as 1.5, and 55 as 0.55.
    EXPECT_EQ(raw.value("SELECT group_concat(rate, ' ') FROM (SELECT rate FROM scores ORDER BY id)"),
              "1.5 1.0 1.0 0.55 1.0");
    // Joining a NULL to text gives NULL, which group_concat leaves out, so a missing section is
    // shown as a dash to keep each play in the result.
    EXPECT_EQ(raw.value("SELECT group_concat(coalesce(section_start_ms, '-') || '/' || coalesce(section_end_ms, '-') "
                        "|| '/' || no_fail, ' ') FROM (SELECT * FROM scores ORDER BY id)"),
              "-/-/0 30000/70000/0 -/-/1 0/2000/1 -/-/0");
    // No best at all when every play was practised.
    PlayRow slow = play(map_b, 900, "2026-03-03T00:00:00Z");
    slow.practice.rate_percent = 75;
    ASSERT_TRUE(scores.record(slow));
    EXPECT_EQ(scores.best_score(map_b), std::nullopt);
}

TEST(ScoresDatabaseTest, AnOlderDatabaseIsBroughtUpToDateAndANewerOneLeftAlone)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    {
        // Before the version was kept: no unstable rate, no replay, no offsets.
        RawDb raw(file);
        // The values are given by position, so they have to follow the column order. No version is
        // set, which SQLite reports as 0.
        raw.exec("CREATE TABLE scores (id INTEGER PRIMARY KEY, beatmap_md5 TEXT NOT NULL, played_at TEXT NOT NULL,"
                 " result TEXT NOT NULL, score INTEGER, accuracy REAL, perfect INTEGER, good INTEGER, bad INTEGER,"
                 " miss INTEGER, max_combo INTEGER, mean_error_ms REAL, paused INTEGER, offset_ms INTEGER);"
                 "CREATE INDEX old_by_map ON scores (beatmap_md5);"
                 "INSERT INTO scores VALUES (7, '" +
                 map_a +
                 "', '2025-05-01T08:00:00Z', 'won', 800, 0.5,"
                 " 10, 2, 1, 0, 12, 3.5, 0, 5);"
                 "INSERT INTO scores VALUES (9, '" +
                 map_a +
                 "', '2025-05-02T08:00:00Z', 'lost', 100, NULL,"
                 " 1, 0, 0, 0, 1, NULL, 1, 0);");
        EXPECT_EQ(raw.value("PRAGMA user_version"), "0");
    }
    {
        ScoresDatabase scores(file);
        ASSERT_TRUE(scores.usable()) << scores.take_problem().value_or("");
        const std::vector<PlayRow> kept = scores.best_plays(map_a);
        ASSERT_EQ(kept.size(), 2u);
        // The old ids are kept, so the rows were carried along and not recorded anew.
        EXPECT_EQ(kept[0].id, 7);
        EXPECT_EQ(kept[0].score, 800);
        EXPECT_EQ(kept[0].accuracy, 0.5);
        EXPECT_EQ(kept[0].mean_error_ms, 3.5);
        EXPECT_EQ(kept[0].offset_ms, 5);
        EXPECT_EQ(kept[0].unstable_rate, std::nullopt) << "a column it lacked";
        EXPECT_TRUE(kept[0].practice.none()) << "a play from before practice was one of the song as it is";
        EXPECT_EQ(kept[1].result, PlayResult::lost);
        EXPECT_TRUE(kept[1].paused);
        PlayRow newer = play(map_a, 50, "2026-01-01T00:00:00Z");
        newer.unstable_rate = 90.0;
        std::string error;
        EXPECT_TRUE(scores.record(newer, &error)) << error;
        EXPECT_TRUE(scores.set_map_offset(map_a, 3, &error)) << error;
        // The new play has 50 points, fewer than the old 800 and 100, so it is the last in the
        // list.
        EXPECT_EQ(scores.best_plays(map_a).back().unstable_rate, 90.0);
    }
    RawDb raw(file);
    EXPECT_EQ(raw.value("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.value(indexes_of_scores), "scores_best_by_map,scores_latest_by_map") << "the old one gone";

    // A file of an earlier game of this version, with the one index it made: the map's best plays and its
    // latest get theirs, and its plays stay.
    fs::create_directory(scratch.path() / "earlier");
    const fs::path earlier_file = scratch.path() / "earlier" / "scores.db";
    {
        // The braces make an unnamed store that is closed at the end of the statement, before the
        // raw connection alters the file.
        ScoresDatabase{earlier_file}.record(play(map_b, 70, "2026-02-01T00:00:00Z"));
        RawDb earlier(earlier_file);
        // The version in the file stays current, so the missing indexes have to be noticed by
        // looking for them and not by the version.
        earlier.exec("DROP INDEX scores_best_by_map; DROP INDEX scores_latest_by_map;"
                     "CREATE INDEX scores_by_map ON scores (beatmap_md5);");
    }
    EXPECT_EQ(ScoresDatabase(earlier_file).best_score(map_b), 70);
    EXPECT_EQ(RawDb(earlier_file).value(indexes_of_scores), "scores_best_by_map,scores_latest_by_map");

    // A file of a newer game is refused, said why, and not changed at all.
    fs::create_directory(scratch.path() / "newer");
    const fs::path newer_file = scratch.path() / "newer" / "scores.db";
    {
        RawDb newer(newer_file);
        // One above the version 2 that the store writes, with a table whose columns it does not
        // know.
        newer.exec("CREATE TABLE scores (id INTEGER PRIMARY KEY, everything TEXT); PRAGMA user_version = 3;");
    }
    // The whole file as bytes, to compare after the refusal: even a changed header field would
    // show.
    const std::string before = file_text(newer_file);
    ScoresDatabase refused(newer_file);
    EXPECT_FALSE(refused.usable());
    const std::optional<std::string> problem = refused.take_problem();
    ASSERT_TRUE(problem);
    // rfind with position 0 can match at the very start alone, so this asks whether the text
    // begins so.
    EXPECT_EQ(problem->rfind("Scores are not being kept: " + newer_file.string(), 0), 0u) << *problem;
    EXPECT_NE(problem->find("newer version"), std::string::npos) << *problem;
    EXPECT_FALSE(refused.record(play(map_a, 1, "2026-01-01T00:00:00Z")));
    EXPECT_EQ(file_text(newer_file), before);
    // No log beside the file means that the refused store has not left it switched to WAL mode,
    // and no copy means that a newer file is not taken for a damaged one.
    EXPECT_FALSE(fs::exists(newer_file.string() + "-wal"));
    EXPECT_FALSE(fs::exists(newer_file.string() + ".damaged"));
}

TEST(ScoresDatabaseTest, ADamagedDatabaseIsSetAsideUnderANewNameAndANewOneStarted)
{
    // A real database of some size, to damage.
    // (A test's scratch folders are one folder: each case has its own inside.)
    ScratchDir scratch;
    fs::create_directory(scratch.path() / "source");
    const fs::path real = scratch.path() / "source" / "scores.db";
    {
        ScoresDatabase scores(real);
        // 300 rows with 200 letters each give at least 60,000 bytes, enough pages for the cuts and
        // overwriting below to hit rows.
        for (int i = 0; i < 300; ++i) {
            PlayRow row = play(map_a, i, "2026-01-01T00:00:00Z");
            row.replay = std::string(200, 'r');
            ASSERT_TRUE(scores.record(row));
        }
    }
    // Read after the store has closed, when the log has been written back into the file.
    const std::string real_bytes = file_text(real);
    ASSERT_GT(real_bytes.size(), 40000u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The three are wrong at different depths. The first has no database header. The second has
    // one but lacks half its pages. The third keeps its first 8,192 bytes and has all the rest
    // overwritten, so its start still looks like a database.
    const Case cases[] = {
        {"not a database", "these are not the bytes of a database, nor of anything else\n" + std::string(3000, 'x')},
        {"a database cut in half", real_bytes.substr(0, real_bytes.size() / 2)},
        {"a database whose pages are overwritten",
         real_bytes.substr(0, 8192) + std::string(real_bytes.size() - 8192, '\x5a')},
    };
    for (const Case& c : cases) {
        const fs::path folder = scratch.path() / c.what;
        fs::create_directory(folder);
        const fs::path file = folder / "scores.db";
        write(file, c.bytes);
        // A log has to move with its database. Left behind, it would carry the name SQLite looks
        // for beside the new file.
        write(file.string() + "-wal", "a log that went with it");
        ScoresDatabase scores(file);
        ASSERT_TRUE(scores.usable()) << c.what << ": " << scores.take_problem().value_or("");
        const std::optional<std::string> problem = scores.take_problem();
        ASSERT_TRUE(problem) << c.what;
        // The space after the name tells this copy from one with a number behind it, such as
        // ".damaged-2".
        EXPECT_NE(problem->find(file.string() + ".damaged "), std::string::npos) << c.what << ": " << *problem;
        EXPECT_EQ(scores.take_problem(), std::nullopt) << c.what << ": said once";
        EXPECT_EQ(file_text(file.string() + ".damaged"), c.bytes) << c.what << ": kept as it was";
        EXPECT_EQ(file_text(file.string() + ".damaged-wal"), "a log that went with it") << c.what;
        EXPECT_TRUE(scores.best_plays(map_a).empty()) << c.what << ": a new one";
        EXPECT_TRUE(scores.record(play(map_a, 5, "2026-01-01T00:00:00Z"))) << c.what;
        EXPECT_EQ(scores.best_score(map_a), 5) << c.what;
    }

    // Damaged again: the first copy stays, the second goes beside it.
    const fs::path file = scratch.path() / "scores.db";
    write(file, "first damage");
    // Braces, because with parentheses this statement would declare a variable called file instead
    // of opening the store.
    ScoresDatabase{file};
    write(file, "second damage");
    ScoresDatabase again(file);
    EXPECT_TRUE(again.usable());
    // A fixed name for the copy would have overwritten the first one here.
    EXPECT_EQ(file_text(file.string() + ".damaged"), "first damage");
    EXPECT_EQ(file_text(file.string() + ".damaged-2"), "second damage");
    EXPECT_NE(again.take_problem().value_or("").find(".damaged-2"), std::string::npos);
}

// Runs `check` (which says what went wrong, or nothing) as a user the folder's permissions bind: root
// writes anywhere, so as root it runs in a child process as the unprivileged user "nobody".
std::string as_unprivileged(const std::function<std::string()>& check)
{
    // The check returns text instead of using test macros, because a failure noted in the child
    // process would never reach the parent.
    if (geteuid() != 0) {
        return check();
    }
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // The group is given up before the user: once the process is no longer root, it may not
        // change its group.
        std::string said = setgid(65534) == 0 && setuid(65534) == 0 ? check() : "cannot become nobody";
        const ssize_t ignored = ::write(pipe_ends[1], said.data(), said.size());
        (void)ignored;
        // Leaves without running exit handlers or flushing output buffers copied from the parent,
        // which would repeat the test program's own output.
        _exit(0);
    }
    // As long as the parent held this end open, the read below would never see the end of the
    // data.
    close(pipe_ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        // Everything is read before waiting for the child, so a long text cannot fill the pipe and
        // leave both waiting for each other.
        said.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    // Collects the finished child so that it does not stay behind as a zombie.
    waitpid(child, &status, 0);
    return said;
}

TEST(ScoresDatabaseTest, WhereItCannotBeWrittenEveryCallFailsAndTheReasonIsSaidOnce)
{
    struct Case {
        const char* what;
        // Gets the scratch folder, makes the obstacle in it and returns the path to open. It runs
        // with the test's own rights, before they are given up.
        std::function<fs::path(const fs::path& scratch)> set_up; // the database's file
        const char* reason;
    };
    const Case cases[] = {
        {"a file where its folder should be",
         [](const fs::path& scratch) {
             // A regular file stands where a folder is needed, so the folder below it cannot be
             // made.
             write(scratch / "data", "x");
             return scratch / "data" / "zyndra" / "scores.db";
         },
         "Not a directory"},
        {"a read-only folder",
         [](const fs::path& scratch) {
             fs::create_directory(scratch / "data");
             fs::permissions(scratch / "data", fs::perms::owner_write, fs::perm_options::remove);
             return scratch / "data" / "scores.db";
         },
         "unable to open"},
        {"a read-only database",
         [](const fs::path& scratch) {
             // A real database is created and closed first; then the right to write it is taken
             // from everyone, while reading stays possible.
             ScoresDatabase{scratch / "scores.db"};
             fs::permissions(scratch / "scores.db",
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
             return scratch / "scores.db";
         },
         "read-only"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path file = c.set_up(scratch.path());
        const std::string before = file_text(file);
        // Complaints are collected in one string and an empty string means success. The store is
        // opened inside the check, so it is opened with the lesser rights.
        const std::string failures = as_unprivileged([&] {
            std::string wrong;
            ScoresDatabase scores(file);
            if (scores.usable()) {
                return std::string("usable");
            }
            const std::optional<std::string> problem = scores.take_problem();
            if (!problem || problem->rfind("Scores are not being kept: ", 0) != 0 ||
                problem->find(c.reason) == std::string::npos) {
                wrong += "said \"" + problem.value_or("nothing") + "\"; ";
            }
            // The first call took the message, so a second one has to come back empty.
            if (scores.take_problem()) {
                wrong += "said twice; ";
            }
            std::string error;
            // Taking the problem away does not end it: each later write fails again and gives the
            // cause to its caller.
            if (scores.record(play(map_a, 1, "2026-01-01T00:00:00Z"), &error) ||
                error.find(c.reason) == std::string::npos) {
                wrong += "record: \"" + error + "\"; ";
            }
            error.clear();
            if (scores.set_map_offset(map_a, 3, &error) || error.empty()) {
                wrong += "set_map_offset; ";
            }
            // There is no such file here. With a usable store that would count as a success, so
            // this failure comes from the store.
            if (scores.import_best_scores(file.parent_path() / "best-scores.txt", file.parent_path(), &error)) {
                wrong += "import; ";
            }
            // Reads answer as for a map never played: an empty list, no best score and an offset
            // of 0.
            if (!scores.best_plays(map_a).empty() || scores.best_score(map_a) || scores.map_offset(map_a) != 0) {
                wrong += "read something; ";
            }
            return wrong;
        });
        EXPECT_EQ(failures, "") << c.what;
        EXPECT_EQ(file_text(file), before) << c.what << ": untouched";
        std::error_code ignored;
        // Gives the right to write back so that the scratch folder can be emptied. The error code
        // takes the case in which there is no "data" to change.
        fs::permissions(scratch.path() / "data", fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

TEST(ScoresDatabaseTest, TwoGamesWritingAtOnceKeepEveryPlay)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    const int plays = 200;
    // Both start on a file that is not there yet, and write at the same time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The two processes write separate ranges, from 0 and from 100000, so a lost play can be
    // traced to its writer. The store is opened after the fork because a SQLite connection must
    // not be carried into a child process.
    const int64_t first = child == 0 ? 100000 : 0;
    int failed = 0;
    {
        ScoresDatabase scores(file);
        for (int i = 0; i < plays; ++i) {
            // Failures are counted, not asserted, since the child can report no more than a
            // number.
            failed += scores.record(play(map_a, first + i, "2026-01-01T00:00:00Z")) ? 0 : 1;
        }
    }
    if (child == 0) {
        // The block above has closed the store, which _exit would not do. At most 200 plays can
        // fail, which fits in the 8 bits of an exit status.
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "plays the other game could not write";
    EXPECT_EQ(failed, 0);

    ScoresDatabase scores(file);
    // The limit is well above the 400 plays expected, so duplicates would show as well as losses.
    const std::vector<PlayRow> all = scores.best_plays(map_a, 1000);
    ASSERT_EQ(all.size(), 2u * plays);
    for (int i = 0; i < plays; ++i) {
        // Highest first, the list starts with the child's plays from 100199 down to 100000; the
        // parent's follow from 199 down to 0.
        EXPECT_EQ(all[i].score, 100000 + plays - 1 - i);
        EXPECT_EQ(all[plays + i].score, plays - 1 - i);
    }
}

TEST(ScoresDatabaseTest, TheBestScoresFileIsBroughtInOnceAndLeftAsItIs)
{
    ScratchDir scratch;
    const fs::path songs = scratch.path() / "songs";
    fs::create_directories(songs / "1 Set");
    write(songs / "1 Set" / "easy.osu", "abc");
    write(songs / "1 Set" / "hard.osu", "");
    const fs::path best = scratch.path() / "best-scores.txt";
    // After the heading, each line holds a score, a tab and a path below the songs folder. One map
    // stands twice, with 900 and 1500, one file does not exist, and the last line is no score at
    // all.
    const std::string text = "zyndra best scores 1\n"
                             "1200\t1 Set/easy.osu\n"
                             "900\t1 Set/hard.osu\n"
                             "1500\t1 Set/hard.osu\n"
                             "700\tGone Set/gone.osu\n"
                             "not a score line\n";
    write(best, text);
    const auto written = sys_days{2024y / 3 / 5} + 10h + 20min + 30s;
    // The file holds no dates, so its last change serves as the time played. It is set here to
    // have a known value to expect.
    fs::last_write_time(best, file_clock::from_sys(written));
    const fs::path file = scratch.path() / "scores.db";
    {
        ScoresDatabase scores(file);
        std::string error;
        ASSERT_TRUE(scores.import_best_scores(best, songs, &error)) << error;
        // The map is looked up by the digest of its file's bytes, which are "abc", since plays are
        // stored under the digest and not the path.
        const std::vector<PlayRow> easy = scores.best_plays("900150983cd24fb0d6963f7d28e17f72");
        ASSERT_EQ(easy.size(), 1u);
        EXPECT_EQ(easy[0].score, 1200);
        EXPECT_EQ(easy[0].result, PlayResult::won);
        EXPECT_EQ(easy[0].played_at, "2024-03-05T10:20:30Z");
        EXPECT_EQ(easy[0].accuracy, std::nullopt);
        EXPECT_EQ(scores.best_plays("d41d8cd98f00b204e9800998ecf8427e").size(), 1u) << "a map named twice: once";
        // The higher of the two scores for the same map is the one kept.
        EXPECT_EQ(scores.best_score("d41d8cd98f00b204e9800998ecf8427e"), 1500);
        ASSERT_TRUE(scores.import_best_scores(best, songs, &error)) << error;
        EXPECT_EQ(scores.best_plays("900150983cd24fb0d6963f7d28e17f72").size(), 1u) << "not twice";
    }
    EXPECT_EQ(file_text(best), text);

    // Another start, the file grown meanwhile: what was brought in is not brought in again.
    write(best, text + "3000\t1 Set/easy.osu\n");
    ScoresDatabase scores(file);
    std::string error;
    ASSERT_TRUE(scores.import_best_scores(best, songs, &error)) << error;
    // The added line has 3000 points, so a second import would have raised this from 1200.
    EXPECT_EQ(scores.best_score("900150983cd24fb0d6963f7d28e17f72"), 1200);
    RawDb raw(file);
    // The two maps whose files exist; the missing one and the unreadable line added nothing.
    EXPECT_EQ(raw.value("SELECT count(*) FROM scores"), "2");

    // Without a file there is nothing to bring in, and nothing later either.
    const fs::path fresh = scratch.path() / "fresh";
    fs::create_directory(fresh);
    ScoresDatabase empty(fresh / "scores.db");
    // An absent file counts as an import that is done, so the file that turns up afterwards is not
    // read.
    EXPECT_TRUE(empty.import_best_scores(fresh / "best-scores.txt", songs, &error)) << error;
    write(fresh / "best-scores.txt", text);
    EXPECT_TRUE(empty.import_best_scores(fresh / "best-scores.txt", songs, &error)) << error;
    EXPECT_EQ(empty.best_score("900150983cd24fb0d6963f7d28e17f72"), std::nullopt);
}

TEST(ScoresDatabaseTest, AMapIsNamedByTheMd5OfItsBytes)
{
    ScratchDir scratch;
    struct Case {
        std::string bytes;
        const char* digest;
    };
    // Known MD5 results, so a digest here agrees with one computed by any other program.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        // Longer than a read at a time.
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases) {
        write(scratch.path() / "map.osu", c.bytes);
        EXPECT_EQ(beatmap_md5(scratch.path() / "map.osu"), c.digest) << c.bytes.size() << " bytes";
    }
    // What cannot be read has no digest. An empty file does have one, the first case above.
    EXPECT_EQ(beatmap_md5(scratch.path() / "missing.osu"), std::nullopt);
    EXPECT_EQ(beatmap_md5(scratch.path()), std::nullopt) << "a folder";
}

TEST(ScoresDatabaseTest, AFileAnotherProgramHoldsNeverStopsAPlayFromBeingKept)
{
    struct Case {
        const char* what;
        // Makes the file as it is before the other program takes hold of it.
        std::function<void(const fs::path&)> set_up;
        // Whether the other program has its lock before the store opens or takes it while the
        // store is already open.
        bool held_at_start;
    };
    const Case cases[] = {
        {"held at a play's end", [](const fs::path& file) { ScoresDatabase{file}; }, false},
        {"held as the game starts", [](const fs::path& file) { ScoresDatabase{file}; }, true},
        {"held as the game starts, on a file to bring up to date",
         [](const fs::path& file) {
             // An old layout without a version, so opening the store has changes to make that the
             // lock keeps it from making.
             RawDb(file).exec("CREATE TABLE scores (id INTEGER PRIMARY KEY, beatmap_md5 TEXT,"
                              " played_at TEXT, result TEXT, score INTEGER)");
         },
         true},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path file = scratch.path() / "scores.db";
        c.set_up(file);
        // Held by pointer so that the connection can be closed in the middle of the test.
        auto other = std::make_unique<RawDb>(file);
        // Left empty at first because the cases differ in whether it opens before or after the
        // lock.
        std::optional<ScoresDatabase> scores;
        if (!c.held_at_start) {
            scores.emplace(file);
        }
        // The transaction stays open with a change in it. It is rolled back later, so the table
        // never becomes part of the file.
        other->exec("BEGIN EXCLUSIVE; CREATE TABLE other_programs_table (x);");
        if (c.held_at_start) {
            scores.emplace(file);
            EXPECT_EQ(scores->take_problem(), std::nullopt) << c.what << ": nothing to say yet";
        }
        ASSERT_TRUE(scores->usable()) << c.what << ": " << scores->take_problem().value_or("");
        std::string error;
        // True although nothing can be written yet: the play has been taken on and waits in
        // memory.
        EXPECT_TRUE(scores->record(play(map_a, 10, "2026-03-01T00:00:00Z"), &error)) << c.what << ": " << error;
        EXPECT_TRUE(scores->record(play(map_a, 20, "2026-03-02T00:00:00Z"), &error)) << c.what << ": " << error;
        EXPECT_EQ(scores->plays_waiting(), 2u) << c.what;
        EXPECT_NE(scores->take_problem().value_or("").find("kept in memory until another program lets go of " +
                                                           file.string()),
                  std::string::npos)
            << c.what;

        // Let go: the next call writes them, and plays go on being kept.
        other->exec("ROLLBACK");
        other.reset();
        // This call writes the two waiting plays before its own, which is why the latest list
        // below runs from 30 back to 10.
        EXPECT_TRUE(scores->record(play(map_a, 30, "2026-03-03T00:00:00Z"), &error)) << c.what << ": " << error;
        EXPECT_EQ(scores->plays_waiting(), 0u) << c.what;
        const std::vector<PlayRow> kept = scores->latest_plays(map_a);
        ASSERT_EQ(kept.size(), 3u) << c.what;
        EXPECT_EQ(kept[2].score, 10) << c.what << ": in the order they were played";
        EXPECT_EQ(kept[0].score, 30) << c.what;
        // Also holds for the old layout: bringing it up to date was put off while the lock was
        // there and done afterwards.
        EXPECT_EQ(RawDb(file).value("PRAGMA user_version"), "2") << c.what;
    }

    // Held until the game closes: the plays not kept are said, and the file has none of them.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    RawDb other(file);
    std::optional<ScoresDatabase> scores(file);
    // Recorded before the lock is taken, so this play is in the file and is the one expected at
    // the end.
    ASSERT_TRUE(scores->record(play(map_a, 1, "2026-03-01T00:00:00Z")));
    other.exec("BEGIN EXCLUSIVE");
    ASSERT_TRUE(scores->record(play(map_a, 2, "2026-03-02T00:00:00Z")));
    ASSERT_TRUE(scores->record(play(map_a, 3, "2026-03-03T00:00:00Z")));
    std::string said;
    {
        StdCapture err(STDERR_FILENO);
        // Closing the store is its last chance to write. The two plays still waiting are reported
        // on the error output, which is caught around this call alone.
        scores.reset();
        said = err.finish();
    }
    other.exec("ROLLBACK");
    EXPECT_EQ(said, "2 plays could not be kept: another program held " + file.string() + " until the game closed\n");
    EXPECT_EQ(other.value("SELECT group_concat(score) FROM scores"), "1");
}

// The bytes of a database's page (numbered from 1) overwritten.
void damage_page(const fs::path& file, int64_t page, int64_t page_size = 4096)
{
    // Opened for both reading and writing because opening for writing alone would empty the file.
    std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
    // Page 1 starts at byte 0, so page 3 starts at 2 * 4096 = 8192.
    bytes.seekp((page - 1) * page_size);
    const std::string garbage(static_cast<size_t>(page_size), '\xa5');
    bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// 75 plays of map_a, each scored 100 times its number and naming its replay "replay-<number>-...", with
// the map's offset; checkpointed into the file itself.
void write_history(const fs::path& file)
{
    // The store closes when the function returns, and that moves the log into the file, so the
    // tests can find the rows in the file's own bytes.
    ScoresDatabase scores(file);
    ASSERT_TRUE(scores.set_map_offset(map_a, -12));
    for (int i = 1; i <= 75; ++i) {
        PlayRow row = play(map_a, 100 * i, "2026-04-01T00:00:00Z");
        // The 150 letters make the rows long enough for 75 of them to spread over several pages,
        // so that damaging one page spares the others.
        row.replay = "replay-" + std::to_string(i) + "-" + std::string(150, 'r');
        ASSERT_TRUE(scores.record(row));
    }
}

// The page (numbered from 1) holding those bytes: the last copy, since a page a row moved from may keep the
// bytes it had.
int64_t page_of(const fs::path& file, const std::string& bytes)
{
    const size_t at = file_text(file).rfind(bytes);
    // An offset of 8200 divided by 4096 gives 2, so it lies in page 3. Bytes not found give -1,
    // which is no page.
    return at == std::string::npos ? -1 : static_cast<int64_t>(at / 4096) + 1;
}

TEST(ScoresDatabaseTest, AFileTheGameDidNotLayOutIsMendedOrSetAsideKeepingItsPlays)
{
    struct Case {
        const char* what;
        const char* change;
        // Whether the file has to be moved away with its plays carried into a new one, or can be
        // mended where it is.
        bool set_aside;
    };
    // A missing table or index can simply be made again. A foreign trigger, view or unique index
    // changes what a write does, so those files are set aside. The unique index would not stop the
    // first play over 10000, since the history ends at 7500, so waiting for a write to fail would
    // not reveal it.
    const Case cases[] = {
        {"its scores table gone", "DROP TABLE scores", false},
        {"its offsets table and an index gone", "DROP TABLE map_offsets; DROP INDEX scores_best_by_map", false},
        {"a trigger that stops every play",
         "CREATE TRIGGER no_plays BEFORE INSERT ON scores BEGIN SELECT RAISE(ABORT, 'no plays'); END", true},
        {"a view in the scores table's place",
         "ALTER TABLE scores RENAME TO kept; CREATE VIEW scores AS SELECT * FROM kept", true},
        {"an index that allows one high score a map",
         "CREATE UNIQUE INDEX one_high_score ON scores (beatmap_md5) WHERE score > 10000", true},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path file = scratch.path() / "scores.db";
        write_history(file);
        RawDb(file).exec(c.change);

        ScoresDatabase scores(file);
        ASSERT_TRUE(scores.usable()) << c.what;
        const std::string problem = scores.take_problem().value_or("");
        std::string error;
        // 50000 is above the whole history, so it becomes the best score in each case.
        EXPECT_TRUE(scores.record(play(map_a, 50000, "2026-05-01T00:00:00Z"), &error)) << c.what << ": " << error;
        EXPECT_TRUE(scores.set_map_offset(map_b, 7, &error)) << c.what << ": " << error;
        EXPECT_EQ(scores.best_score(map_a), 50000) << c.what;
        EXPECT_EQ(fs::exists(file.string() + ".damaged"), c.set_aside) << c.what;
        if (c.set_aside) {
            EXPECT_NE(problem.find("moved to " + file.string() + ".damaged and a new one started with the 75 plays"),
                      std::string::npos)
                << c.what << ": " << problem;
            // The 75 plays carried over and the one just recorded.
            EXPECT_EQ(scores.best_plays(map_a, 100).size(), 76u) << c.what;
            EXPECT_EQ(scores.map_offset(map_a), -12) << c.what;
        } else {
            EXPECT_EQ(problem, "") << c.what;
        }
    }
    // Mended again at the next start: the version does not say a table is there.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    ScoresDatabase{file};
    RawDb(file).exec("DROP TABLE scores");
    // The store left the version in the file before the table was dropped, so trusting the version
    // would make this write fail.
    EXPECT_TRUE(ScoresDatabase(file).record(play(map_a, 5, "2026-05-01T00:00:00Z")));
}

TEST(ScoresDatabaseTest, EveryPlayThatStillReadsIsCarriedOverFromADamagedFile)
{
    struct Case {
        const char* what;
        // The page to damage in a file holding write_history()'s plays.
        std::function<int64_t(const fs::path&)> page;
    };
    const Case cases[] = {
        {"a page of the best plays' index",
         [](const fs::path& file) {
             // The schema table names the page where each index starts, counted from 1 as
             // damage_page() counts.
             return std::stoll(
                 RawDb(file).value("SELECT rootpage FROM sqlite_master WHERE name = 'scores_best_by_map'"));
         }},
        {"a page of the plays themselves", [](const fs::path& file) { return page_of(file, "replay-40-"); }},
        {"the last page of the plays", [](const fs::path& file) { return page_of(file, "replay-75-"); }},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path file = scratch.path() / "scores.db";
        write_history(file);
        const int64_t page = c.page(file);
        // Rules out -1 for bytes not found, and page 1, which holds the file's header and the
        // start of its schema.
        ASSERT_GT(page, 1) << c.what;
        // The plays that live on that page cannot be read any more; the others can.
        std::vector<int64_t> readable;
        for (int i = 1; i <= 75; ++i) {
            // The dash after the number keeps "replay-4-" from matching replay 40. In the case of
            // the index no play lives on the damaged page, so all 75 stay readable.
            if (page_of(file, "replay-" + std::to_string(i) + "-") != page) {
                readable.push_back(100 * i);
            }
        }
        damage_page(file, page);
        // Kept to compare with the copy set aside, which has to hold the damaged bytes as they
        // were found.
        const std::string damaged = file_text(file);

        ScoresDatabase scores(file);
        // The damage shows when the map's plays are read, if not before.
        std::vector<PlayRow> best = scores.best_plays(map_a, 100);
        const std::string problem = scores.take_problem().value_or("");
        EXPECT_NE(problem.find("is damaged"), std::string::npos) << c.what << ": " << problem;
        EXPECT_NE(problem.find("moved to " + file.string() + ".damaged and a new one started with the " +
                               std::to_string(readable.size()) + " plays that could still be read"),
                  std::string::npos)
            << c.what << ": " << problem;
        // Read a second time, because the first read may have been the one that met the damage.
        best = scores.best_plays(map_a, 100);
        std::vector<int64_t> carried;
        for (const PlayRow& row : best) {
            // Each row goes in at the front, which turns the highest-first list round to match the
            // rising order of the readable scores.
            carried.insert(carried.begin(), row.score);
        }
        EXPECT_EQ(carried, readable) << c.what;
        ASSERT_FALSE(best.empty()) << c.what;
        // A score of 7500 belongs to play 75, whose replay begins with the ten characters
        // "replay-75-". A row put together from two others would not match.
        EXPECT_EQ(best[0].replay.value_or("").substr(0, 10), "replay-" + std::to_string(best[0].score / 100) + "-")
            << c.what << ": whole rows";
        EXPECT_EQ(scores.map_offset(map_a), -12) << c.what;
        EXPECT_TRUE(scores.record(play(map_a, 1, "2026-05-01T00:00:00Z"))) << c.what;
        EXPECT_EQ(scores.best_plays(map_a, 100).size(), readable.size() + 1) << c.what;
        EXPECT_EQ(file_text(file.string() + ".damaged"), damaged) << c.what << ": the copy as it was";
    }

    // A play with no date (what a check of the file calls damage) is no reason to set the others aside.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "scores.db";
    write_history(file);
    {
        RawDb raw(file);
        // SQLite would refuse a NULL date under NOT NULL, so the stored table definition is edited
        // to allow it, the row is added, and the definition is put back.
        raw.exec("PRAGMA writable_schema = ON;"
                 "UPDATE sqlite_master SET sql = replace(sql, 'played_at TEXT NOT NULL', 'played_at TEXT') "
                 "WHERE name = 'scores'");
    }
    // A new connection, because the one that edited the definition may still hold the old one in
    // memory.
    RawDb(file).exec("INSERT INTO scores (beatmap_md5, played_at, result, score) VALUES ('" + map_a +
                     "', NULL, 'won', 1)");
    {
        RawDb raw(file);
        raw.exec("PRAGMA writable_schema = ON;"
                 "UPDATE sqlite_master SET sql = replace(sql, 'played_at TEXT,', 'played_at TEXT NOT NULL,') "
                 "WHERE name = 'scores'");
    }
    // Makes sure that the trick worked: SQLite's own check has to complain, or the rest would
    // prove nothing.
    ASSERT_NE(RawDb(file).value("PRAGMA quick_check"), "ok");
    ScoresDatabase scores(file);
    EXPECT_EQ(scores.take_problem(), std::nullopt);
    // The play without a date is listed with the other 75, and nothing has been moved away.
    EXPECT_EQ(scores.best_plays(map_a, 100).size(), 76u);
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
}

} // namespace
