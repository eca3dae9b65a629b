// A player's own song, end to end with the real binary: an archive imported from the command line, found
// in song select with the keys, played to its result and kept in the best scores; then a second archive
// dropped on the window, as from a file manager, listed and played at once.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A scratch home for the game's files, and the game started there with the player's song imported.
class LibraryPlayTest : public testing::Test {
protected:
    // Imports "Own Song" with the game's --import, as a player's command line would.
    testing::AssertionResult own_song_imported()
    {
        const fs::path archive = scratch.path() / "Own Song.osz";
        write_song_archive(archive, "Own Song", scratch.path());
        GameProcess import({"--import", archive.string()}, {"DISPLAY"}, scratch.path().string(), env);
        if (import.wait_exit(30s) != 0) {
            return testing::AssertionFailure() << import.out() << import.err();
        }
        return testing::AssertionSuccess();
    }

    // A folder holding the game's files, for the game to run in.
    std::string game_folder() const
    {
        const fs::path folder = scratch.path() / "game";
        fs::create_directories(folder);
        link_game_files(folder);
        return folder.string();
    }

    // The game's window once "Own Song", below the three built-in songs in song select, has started.
    std::optional<Window> own_song_started(GameProcess& game)
    {
        const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
        if (!found || !open_song_select(x, *found)) {
            return std::nullopt;
        }
        select_first_library_row(x, *found);
        x.tap_key("Return");
        if (!x.wait_for_title(*found, "Zyndra - Own Song - Player", 20s)) {
            return std::nullopt;
        }
        return found;
    }

    ScratchDir scratch;
    const fs::path data = scratch.path() / "data-home";
    const std::vector<std::string> env{"XDG_DATA_HOME=" + data.string(),
                                       "XDG_CACHE_HOME=" + (scratch.path() / "cache-home").string()};
    XDisplay x;
};

TEST_F(LibraryPlayTest, AnImportedSongIsFoundPlayedAndKeptAndADroppedOneIsListedAtOnce)
{
    ASSERT_TRUE(own_song_imported());
    GameProcess game({}, {}, game_folder(), env);
    const auto started = own_song_started(game);
    ASSERT_TRUE(started) << game.err();
    const Window window = *started;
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

TEST_F(LibraryPlayTest, APlayWaitingForAScoresFileAnotherProgramHoldsIsSaidWhenExitEndsTheGame)
{
    ASSERT_TRUE(own_song_imported());
    // Another program holds the scores from before the game starts until after it ends.
    const fs::path scores_file = data / "zyndra" / "scores.db";
    ScoresDatabase{scores_file};
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(scores_file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE held (x);", nullptr, nullptr, nullptr), SQLITE_OK);

    GameProcess game({}, {}, game_folder(), env);
    const auto started = own_song_started(game);
    ASSERT_TRUE(started) << game.err();
    const Window window = *started;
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
