// The player's library as games share it: replays kept by two games at once, and maps edited while one runs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "player_files/player_library.h"
#include "player_files/replay_file.h"
#include "player_files/scores_database.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Each call gives the same map and the same second, so replays made from it compete for one file
// name. The score is left to the caller, to tell the plays apart.
Replay short_play()
{
    Replay replay;
    replay.game_version = "1.0.0";
    replay.beatmap_md5 = "d41d8cd98f00b204e9800998ecf8427e";
    replay.map_title = "Title [Hard]";
    replay.played_at = "2026-12-17T15:04:05Z";
    replay.song_times = {16.f, 33.f, 50.f};
    return replay;
}

// Two threads, each with a PlayerLibrary of its own on one folder, stand for two games. All 40
// replays must get different names and keep their own contents.
TEST(PlayerLibraryTest, TwoGamesKeepingReplaysOfOneMapInOneSecondKeepEveryOne)
{
    ScratchDir scratch;
    PlayerLibrary::Places places;
    places.replays_dir = scratch.path() / "replays";
    // The player's own file under the name the first replay would take.
    fs::create_directories(places.replays_dir);
    const fs::path own = places.replays_dir / replay_file_name(short_play());
    std::ofstream(own) << "mine";

    constexpr int each = 20;
    // One list for each thread, so neither needs a lock; they are read only after both threads are
    // joined.
    std::vector<std::optional<std::string>> names[2];
    {
        std::vector<std::thread> games;
        for (int game = 0; game < 2; ++game) {
            // `game` is captured by value because the loop goes on changing it while the thread
            // starts. What is captured by reference outlives the threads, which are joined below.
            games.emplace_back([&, game] {
                PlayerLibrary library(places);
                for (int i = 0; i < each; ++i) {
                    Replay replay = short_play();
                    // Gives 0 to 19 for the first game and 1000 to 1019 for the second, so a score
                    // names exactly one play.
                    replay.score = game * 1000 + i;
                    names[game].push_back(library.keep_replay(replay));
                }
            });
        }
        for (std::thread& game : games) {
            game.join();
        }
    }

    std::set<std::string> distinct;
    for (int game = 0; game < 2; ++game) {
        for (int i = 0; i < each; ++i) {
            const std::optional<std::string>& name = names[game][i];
            ASSERT_TRUE(name) << "game " << game << ", play " << i;
            distinct.insert(*name);
            const ReplayRead read = read_replay_file(places.replays_dir / *name);
            ASSERT_TRUE(read.ok()) << *name << ": " << read.reason;
            // A replay overwritten by another would still read well; only its score gives it away.
            EXPECT_EQ(read.replay->score, game * 1000 + i) << *name << " holds another play";
        }
    }
    EXPECT_EQ(distinct.size(), 2u * each) << "two plays were given one name";
    std::ifstream mine(own);
    // The first replay had to step aside to another name and leave this file as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
}

// After each edit the library's digest must match one taken straight from the file, and a play
// recorded then must be found under it.
TEST(PlayerLibraryTest, AMapEditedWhileTheGameRunsIsFiledUnderItsNewDigest)
{
    ScratchDir scratch;
    const fs::path map = scratch.path() / "songs" / "Set" / "map.osu";
    fs::create_directories(map.parent_path());
    PlayerLibrary::Places places;
    places.songs_dir = scratch.path() / "songs";
    places.scores_file = scratch.path() / "scores.db";

    struct Edit {
        const char* what;
        std::string text;
        std::chrono::nanoseconds later;
    };
    const Edit edits[] = {
        {"another length", "osu file format v14\n\n[HitObjects]\n256,192,1000,1,0\n", std::chrono::seconds(0)},
        {"the same length, a second later", "osu file format v14\n\n[HitObjects]\n256,192,2000,1,0\n",
         std::chrono::seconds(1)},
        {"the same length, a nanosecond later", "osu file format v14\n\n[HitObjects]\n256,192,3000,1,0\n",
         std::chrono::nanoseconds(1)},
    };
    std::ofstream(map) << "osu file format v14\n\n[HitObjects]\n256,192,500,1,0\n";
    PlayerLibrary library(places);
    // Asked once before any edit, so that the library has already met the old text and could
    // answer from it.
    ASSERT_EQ(library.md5_of(map), beatmap_md5(map));
    for (const Edit& edit : edits) {
        const fs::file_time_type before = fs::last_write_time(map);
        std::ofstream(map, std::ios::trunc) << edit.text;
        // Writing the file changes its time, so the time is set by hand. In the first edit it goes
        // back to exactly what it was, and only the length differs: "1000" is one character longer
        // than "500".
        fs::last_write_time(map, before + edit.later);
        const std::optional<std::string> now = beatmap_md5(map);
        ASSERT_TRUE(now);
        EXPECT_EQ(library.md5_of(map), now) << edit.what;

        PlayRow play;
        play.played_at = "2026-12-17T15:04:05Z";
        play.score = 100;
        ASSERT_TRUE(library.record_play(map, play)) << edit.what;
        // Each edit has its own digest, so the plays of earlier rounds are not counted and exactly
        // one is found.
        EXPECT_EQ(ScoresDatabase(places.scores_file).latest_plays(*now).size(), 1u) << edit.what;
    }
}

} // namespace
