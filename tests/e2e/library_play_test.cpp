// A player's own song, end to end with the real binary: an archive imported from the command line, found
// in song select with the keys, played to its result and kept in the best scores; then a second archive
// dropped on the window, as from a file manager, listed and played at once.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "player_files/scores_database.h"

#include "support/file_text.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/x_display.h"
#include "support/zip_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An .osz of one difficulty: three seconds of a tone and four circles.
void write_song_archive(const fs::path& archive, const std::string& title, const fs::path& scratch)
{
    const fs::path audio = scratch / (title + ".wav");
    write_tone(audio.string(), ToneFormat::wav, 330.f, 3.f);
    const std::string map = "osu file format v14\n\n[General]\nAudioFilename: audio.wav\nPreviewTime: 500\n\n"
                            "[Metadata]\nTitle:" +
                            title +
                            "\nArtist:Player\nCreator:Tester\nVersion:Normal\n\n"
                            "[Difficulty]\nOverallDifficulty:4\n\n[HitObjects]\n"
                            "0,192,1000,1,0\n256,0,1500,1,0\n512,192,2000,1,0\n256,384,2500,1,0\n";
    write_zip(archive, {{"map.osu", map}, {"audio.wav", file_text(audio)}});
}

TEST(LibraryPlayTest, AnImportedSongIsFoundPlayedAndKeptAndADroppedOneIsListedAtOnce)
{
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data-home";
    const std::vector<std::string> env{"XDG_DATA_HOME=" + data.string(),
                                       "XDG_CACHE_HOME=" + (scratch.path() / "cache-home").string()};
    const fs::path first = scratch.path() / "Own Song.osz";
    write_song_archive(first, "Own Song", scratch.path());
    {
        GameProcess import({"--import", first.string()}, {"DISPLAY"}, scratch.path().string(), env);
        ASSERT_EQ(import.wait_exit(30s), 0) << import.out() << import.err();
    }

    const fs::path folder = scratch.path() / "game";
    fs::create_directories(folder);
    link_game_files(folder);
    GameProcess game({}, {}, folder.string(), env);
    XDisplay x;
    const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(found) << game.err();
    const Window window = *found;
    ASSERT_TRUE(open_song_select(x, window)) << x.title(window);

    // Below the three built-in songs; Enter starts it.
    select_first_library_row(x, window);
    x.tap_key("Return");
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Own Song - Player", 20s)) << x.title(window) << game.err();
    // Nobody shoots: at the end of its music the song is lost; Space leaves the result for its results, and
    // those for song select. The play is in the scores by then.
    std::this_thread::sleep_for(3500ms);
    for (int i = 0; i < 40 && x.title(window) != "Zyndra - Song Select"; ++i) {
        x.tap_key("space");
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_EQ(x.title(window), "Zyndra - Song Select");
    const std::optional<std::string> md5 = beatmap_md5(data / "zyndra" / "songs" / "Own Song" / "map.osu");
    ASSERT_TRUE(md5);
    ScoresDatabase scores(data / "zyndra" / "scores.db");
    const std::vector<PlayRow> plays = scores.best_plays(*md5);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].result, PlayResult::lost);

    // A second set dropped on the window is imported and listed last, without a restart.
    const fs::path second = scratch.path() / "Second Set.osz";
    write_song_archive(second, "Second", scratch.path());
    ASSERT_TRUE(x.drop_files(window, 800, 450, {second.string()}));
    ASSERT_TRUE(game.wait_for_output("Imported " + second.string(), 10s)) << game.out();
    x.tap_key("End");
    x.tap_key("Return");
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Second - Player", 20s)) << x.title(window);
    x.tap_key("h");
    ASSERT_TRUE(through_results_to_song_select(x, window)) << x.title(window);
    x.close_window(window);
    EXPECT_EQ(game.wait_exit(10s), 0);
    EXPECT_TRUE(fs::exists(data / "zyndra" / "songs" / "Second Set" / "map.osu"));
}

TEST(LibraryPlayTest, APlayWaitingForAScoresFileAnotherProgramHoldsIsSaidWhenExitEndsTheGame)
{
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data-home";
    const std::vector<std::string> env{"XDG_DATA_HOME=" + data.string(),
                                       "XDG_CACHE_HOME=" + (scratch.path() / "cache-home").string()};
    const fs::path archive = scratch.path() / "Own Song.osz";
    write_song_archive(archive, "Own Song", scratch.path());
    {
        GameProcess import({"--import", archive.string()}, {"DISPLAY"}, scratch.path().string(), env);
        ASSERT_EQ(import.wait_exit(30s), 0) << import.out() << import.err();
    }
    // Another program holds the scores from before the game starts until after it ends.
    const fs::path scores_file = data / "zyndra" / "scores.db";
    ScoresDatabase{scores_file};
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(scores_file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE held (x);", nullptr, nullptr, nullptr), SQLITE_OK);

    const fs::path folder = scratch.path() / "game";
    fs::create_directories(folder);
    link_game_files(folder);
    GameProcess game({}, {}, folder.string(), env);
    XDisplay x;
    const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(found) << game.err();
    const Window window = *found;
    ASSERT_TRUE(open_song_select(x, window)) << x.title(window);
    select_first_library_row(x, window);
    x.tap_key("Return");
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Own Song - Player", 20s)) << x.title(window) << game.err();
    // Left with H after the first circle: a play to keep.
    std::this_thread::sleep_for(2000ms);
    x.tap_key("h");
    ASSERT_TRUE(through_results_to_song_select(x, window)) << x.title(window);
    // Exit, from the main menu, ends the process at once.
    x.tap_key("Escape");
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Main Menu", 10s)) << x.title(window);
    std::this_thread::sleep_for(500ms);
    x.move_pointer(window, 200, 850);
    x.click(1);
    EXPECT_EQ(game.wait_exit(10s), 0) << x.title(window);
    EXPECT_NE(
        game.err().find("The last play is kept in memory until another program lets go of " + scores_file.string()),
        std::string::npos)
        << game.err();
    EXPECT_NE(game.err().find("1 play could not be kept: another program held " + scores_file.string() +
                              " until the game closed"),
              std::string::npos)
        << game.err();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

} // namespace
