/*
 * Exercises the best-scores file through load, record and save: keeping the highest score per map,
 * recovering from damage, merging the saves of several games, and reporting a failed write. Most
 * checks save from one BestScores and load into another, so they cover what reached the disk as
 * well as what is in memory. The last test turns a library entry into a Song and checks its names
 * and paths.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "player_files/best_scores.h"
#include "rules/library_song.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(BestScoresTest, KeepsTheBestOfEachMapAcrossSaves)
{
    ScratchDir scratch;
    // The zyndra folder does not exist yet: loading a missing file gives no scores, and save has
    // to create the folder.
    const fs::path file = scratch.path() / "zyndra" / "best-scores.txt";
    BestScores scores = BestScores::load(file);
    EXPECT_FALSE(scores.best("set/map.osu"));
    EXPECT_TRUE(scores.record("set/map.osu", 1200));
    EXPECT_FALSE(scores.record("set/map.osu", 900)) << "lower: kept the best";
    EXPECT_TRUE(scores.record("set/map.osu", 1500));
    // A line is the score, a tab, then the map's key, so a tab inside the key must survive the
    // reading back.
    EXPECT_TRUE(scores.record("other set/tab\tin name.osu", 7));
    EXPECT_FALSE(scores.record("bad\nname.osu", 5)) << "would break the file";
    std::string error;
    ASSERT_TRUE(scores.save(file, &error)) << error;

    const BestScores again = BestScores::load(file);
    EXPECT_EQ(again.best("set/map.osu"), 1500);
    EXPECT_EQ(again.best("other set/tab\tin name.osu"), 7);
    EXPECT_FALSE(again.best("bad\nname.osu"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    // Comparing the whole listing catches a leftover of any name.
    EXPECT_EQ(left, std::vector<std::string>{"best-scores.txt"}) << "no temporary file left";

    // The key is the last two parts of the path, the set's folder and the map's file, so it does
    // not depend on where the library lies.
    EXPECT_EQ(BestScores::key_for("/home/p/.local/share/zyndra/songs/123 A - B/A - B [Hard].osu"),
              "123 A - B/A - B [Hard].osu");
}

TEST(BestScoresTest, ADamagedFileIsReportedCopiedAsideAndEveryLineThatReadsIsKept)
{
    struct Case {
        const char* what;
        std::string content;
        const char* damage;
        std::optional<int64_t> ok_score; // of "ok.osu", when its line reads
    };
    const Case cases[] = {
        {"another file", "hello\n", "does not start", std::nullopt},
        {"a line without a score", "zyndra best scores 1\n12\tok.osu\nnot a score\n", "line 3", 12},
        {"a bad line before good ones", "zyndra best scores 1\n12x\tmap.osu\n40\tok.osu\n", "line 2", 40},
        {"no header, good lines", "40\tok.osu\n", "does not start", 40},
        {"binary junk", std::string("\0\xff\xfe\x01", 4), "does not start", std::nullopt},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path file = scratch.path() / "best-scores.txt";
        std::ofstream(file, std::ios::binary) << c.content;
        std::string complaint;
        // Loading a damaged file also changes the disk: the original bytes go to a .damaged copy,
        // and the file is rewritten with the lines that read.
        BestScores scores = BestScores::load(file, &complaint);
        EXPECT_NE(complaint.find(file.string()), std::string::npos) << c.what << ": " << complaint;
        EXPECT_NE(complaint.find(c.damage), std::string::npos) << c.what << ": " << complaint;
        EXPECT_EQ(scores.best("ok.osu"), c.ok_score) << c.what;
        EXPECT_EQ(file_text(file.string() + ".damaged"), c.content) << c.what << ": kept for the player";
        EXPECT_EQ(BestScores::load(file).best("ok.osu"), c.ok_score) << c.what << ": the file holds what read";
        // Counts as a new best even after the "12x" row: that line was dropped whole, not read as
        // 12, which would have beaten 10.
        EXPECT_TRUE(scores.record("map.osu", 10));
        EXPECT_TRUE(scores.save(file)) << c.what;
    }

    // Damaged again later: the first copy stays, the second goes beside it.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "best-scores.txt";
    std::ofstream(file, std::ios::binary) << "first damage\n";
    // Called for its effect on the disk alone, which is to set the first damaged copy aside.
    BestScores::load(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "zyndra best scores 1\n5\tok.osu\nsecond damage\n";
    std::string complaint;
    EXPECT_EQ(BestScores::load(file, &complaint).best("ok.osu"), 5);
    EXPECT_EQ(file_text(file.string() + ".damaged"), "first damage\n");
    EXPECT_EQ(file_text(file.string() + ".damaged-2"), "zyndra best scores 1\n5\tok.osu\nsecond damage\n");
    EXPECT_NE(complaint.find(".damaged-2"), std::string::npos) << complaint;
}

TEST(BestScoresTest, TwoGamesSavingKeepEachOthersBests)
{
    // Both read the file at start; each then saves what it made. Neither erases the other's.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "best-scores.txt";
    BestScores before = BestScores::load(file);
    before.record("a/shared.osu", 500);
    ASSERT_TRUE(before.save(file));
    BestScores first = BestScores::load(file);
    // Loaded before first saves, so second knows nothing of a/first.osu and still holds 500 for
    // the shared map.
    BestScores second = BestScores::load(file);
    first.record("a/first.osu", 100);
    first.record("a/shared.osu", 700);
    ASSERT_TRUE(first.save(file));
    second.record("a/second.osu", 200);
    // 600 beats the 500 in second's memory but not the 700 now on disk, so the save has to compare
    // with the file again instead of writing out what it holds.
    second.record("a/shared.osu", 600);
    ASSERT_TRUE(second.save(file));
    const BestScores after = BestScores::load(file);
    EXPECT_EQ(after.best("a/first.osu"), 100);
    EXPECT_EQ(after.best("a/second.osu"), 200);
    EXPECT_EQ(after.best("a/shared.osu"), 700) << "the better of the two";
    EXPECT_EQ(second.best("a/first.osu"), 100) << "the saving game sees the other's bests too";

    // Saved at the same moment from two processes, many times over: every score is there at the end.
    const pid_t child = fork();
    // From here two processes run the same loop; a failed fork returns -1 and ends the test first.
    ASSERT_GE(child, 0);
    const int saves = 40;
    const std::string who = child == 0 ? "child" : "parent";
    for (int i = 0; i < saves; ++i) {
        // Loading afresh each round makes the two processes' reads and writes overlap. If a save
        // did not keep the other process out between reading and replacing the file, a score
        // written in that gap would be lost.
        BestScores mine = BestScores::load(file);
        // Keys differ by process and round, from race/child0.osu with 1 to race/parent39.osu with
        // 40, so a lost save shows as a missing key.
        mine.record("race/" + who + std::to_string(i) + ".osu", i + 1);
        mine.save(file);
    }
    if (child == 0) {
        // Leaves without running destructors, so the child does not delete the scratch folder the
        // parent still uses, nor go on to run the remaining tests.
        _exit(0);
    }
    int status = 0;
    // The child must have finished before the final load, or its last scores might not be there
    // yet.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const BestScores raced = BestScores::load(file);
    for (int i = 0; i < saves; ++i) {
        EXPECT_EQ(raced.best("race/child" + std::to_string(i) + ".osu"), i + 1) << i;
        EXPECT_EQ(raced.best("race/parent" + std::to_string(i) + ".osu"), i + 1) << i;
    }
}

TEST(BestScoresTest, ASaveThatCannotBeWrittenSaysWhichFileAndWhy)
{
    // A file that cannot be written leaves the old one as it was.
    ScratchDir scratch;
    // A plain file stands where the path needs a folder, so the write fails with "Not a directory"
    // whatever the user's permissions.
    std::ofstream(scratch.path() / "not-a-folder") << "x";
    BestScores scores;
    scores.record("map.osu", 1);
    std::string error;
    const fs::path file = scratch.path() / "not-a-folder" / "best-scores.txt";
    EXPECT_FALSE(scores.save(file, &error));
    EXPECT_EQ(error, "cannot write " + file.string() + ": Not a directory");
}

TEST(LibrarySongTest, ALibraryEntryPlaysFromItsOwnFiles)
{
    // The paths are never created on disk; the song is built from the entry's fields.
    LibraryEntry entry;
    entry.beatmap_path = "/songs/123 A - B/A - B [Hard].osu";
    entry.set_folder = "/songs/123 A - B";
    entry.summary.title = "B";
    entry.summary.artist = "A";
    entry.summary.audio_file = "audio.mp3";
    entry.summary.overall_difficulty = 8.f;
    const Song song = song_for(entry);
    EXPECT_EQ(song.title, "B");
    EXPECT_EQ(song.artist, "A");
    // The audio file's name is joined to the set's folder.
    EXPECT_EQ(song.audio_path(), "/songs/123 A - B/audio.mp3");
    EXPECT_EQ(song.beatmap_path(), "/songs/123 A - B/A - B [Hard].osu");
    EXPECT_TRUE(song.from_library) << "its fight is measured from its map";
    EXPECT_FLOAT_EQ(song.max_health, 10.f);

    // Without names the file's own name stands in.
    entry.summary.title.clear();
    entry.summary.artist.clear();
    // The title falls back to the map's file name without .osu, the artist to a fixed text.
    EXPECT_EQ(song_for(entry).title, "A - B [Hard]");
    EXPECT_EQ(song_for(entry).artist, "Unknown artist");
}

} // namespace
