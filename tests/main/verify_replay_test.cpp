// zyndra --verify-replay, called as the program calls it: the replay read, its map found by MD5 among the
// built-in songs and the player's library, played through the rules, one line out and an exit status.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "beatmap/beatmap_reader.h"
#include "main/verify_replay_command.h"
#include "player_files/replay_body.h"
#include "player_files/replay_file.h"
#include "player_files/scores_database.h"
#include "render/texture_catalogue.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "rules/rules_identity.h"
#include "rules/song_table.h"
#include "support/extreme_inputs.h"
#include "support/replay_bytes.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"

namespace fs = std::filesystem;

namespace {

struct Verified {
    int status = 0;
    std::string out;
    std::string err;
};

class VerifyReplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::current_path(ZYNDRA_RUN_DIR);
        setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
        const fs::path set = scratch.path() / "data" / "zyndra" / "songs" / "Set";
        fs::create_directories(set);
        library_map = set / "map.osu";
        std::ofstream(library_map) << "osu file format v14\n\n[General]\nAudioFilename: song.wav\n\n[Metadata]\n"
                                      "Title:Checked\nArtist:Zyndra\nVersion:Hard\n\n[HitObjects]\n"
                                      "256,192,3000,1,0\n0,192,3500,1,0\n";
        std::ofstream(set / "song.wav") << "RIFF";
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
    }

    // A play of the map of that MD5 left after a second: a second of steps, then the key that leaves.
    Replay left_after_a_second(const std::string& md5) const
    {
        Replay replay;
        replay.game_version = "1.0.0";
        replay.beatmap_md5 = md5;
        replay.map_title = "Checked [Hard]";
        replay.played_at = "2026-12-17T15:04:05Z";
        replay.seed = 3;
        replay.song_length_ms = 10000;
        for (int i = 0; i < 60; ++i) {
            replay.song_times.push_back(-500.f + static_cast<float>(i) * (1000.f / 60.f));
        }
        replay.inputs = {{10, 0.f, ReplayAction::steer, 1.f}, {60, 0.f, ReplayAction::leave, 0.f}};
        replay.result = PlayResult::left;
        replay.score = 250;
        stamp_rules(replay);
        return replay;
    }

    Verified verify(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> kept = arguments;
        std::vector<char*> pointers;
        for (std::string& argument : kept) {
            pointers.push_back(argument.data());
        }
        Verified verified;
        StdCapture out(STDOUT_FILENO);
        StdCapture err(STDERR_FILENO);
        verified.status = verify_replay_command(static_cast<int>(pointers.size()), pointers.data());
        verified.err = err.finish();
        verified.out = out.finish();
        return verified;
    }

    fs::path written(const std::string& name, const Replay& replay)
    {
        const fs::path file = scratch.path() / name;
        EXPECT_TRUE(write_replay_file(file, replay));
        return file;
    }

    ScratchDir scratch;
    fs::path library_map;
};

TEST_F(VerifyReplayTest, APlayOfALibraryOrABuiltInMapMatchesAndAnyFigureChangedDoesNot)
{
    const Replay library_play = left_after_a_second(*beatmap_md5(library_map));
    Verified ok = verify({written("left.zrp", library_play).string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "score=250 perfect=0 good=0 bad=0 miss=0 result=left match=yes\n");

    Replay claimed = library_play;
    claimed.score = 1250;
    Verified other = verify({written("claimed.zrp", claimed).string()});
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_EQ(other.out, "score=250 perfect=0 good=0 bad=0 miss=0 result=left match=no\n");

    // A built-in song's play quit from the pause panel before its first step.
    Replay built_in = left_after_a_second(*beatmap_md5(built_in_songs()[0].beatmap_path()));
    built_in.song_times.clear();
    built_in.inputs = {{0, 0.f, ReplayAction::pause, 0.f}, {0, 0.f, ReplayAction::pause_choice, 2.f}};
    built_in.result = PlayResult::quit;
    built_in.score = 0;
    Verified quit = verify({written("quit.zrp", built_in).string()});
    EXPECT_EQ(quit.status, 0) << quit.err;
    EXPECT_EQ(quit.out, "score=0 perfect=0 good=0 bad=0 miss=0 result=quit match=yes\n");
}

TEST_F(VerifyReplayTest, ALibraryCopyOfABuiltInSongsMapIsCheckedByTheLibrarysRules)
{
    // The player's copy of a built-in song's map: the same MD5, another fight.
    const Song& built_in = built_in_songs()[0];
    const fs::path copy = library_map.parent_path().parent_path() / "Copy" / "map.osu";
    fs::create_directories(copy.parent_path());
    fs::copy_file(built_in.beatmap_path(), copy);
    ASSERT_EQ(beatmap_md5(copy), beatmap_md5(built_in.beatmap_path()));

    // A play of the copy, recorded as the game records one.
    std::ifstream text(copy);
    const Beatmap map = parse_beatmap(text, nullptr);
    const uint64_t seed = 5;
    Replay replay;
    FightSimulation(map).play(library_fight_plan(map, seed), ModelPlayer::perfect, seed, &replay);
    replay.game_version = "1.0.0";
    replay.beatmap_md5 = *beatmap_md5(copy);
    replay.map_title = "Copy";
    replay.played_at = "2026-12-17T15:04:05Z";
    replay.map_source = MapSource::library;
    ASSERT_GT(replay.perfect, 0);

    const Verified verified = verify({written("copy.zrp", replay).string()});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find(" match=yes"), std::string::npos) << verified.out;

    // Played from the library, it is not checked without the library's copy.
    fs::remove(copy);
    const Verified without_copy = verify({written("copy.zrp", replay).string()});
    EXPECT_EQ(without_copy.status, 2) << without_copy.out;
    EXPECT_TRUE(without_copy.err.ends_with("copy.zrp: its map, Copy, is not in the library\n")) << without_copy.err;
}

// Every file and folder under `root` with its size and time of change, to the nanosecond.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot(const fs::path& root)
{
    std::map<std::string, std::pair<uintmax_t, int64_t>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
        files[fs::relative(entry.path(), root).string()] = {size, entry.last_write_time().time_since_epoch().count()};
    }
    return files;
}

TEST_F(VerifyReplayTest, ACheckChangesNoFileWithLeftoversAndAStaleIndexAbout)
{
    // What the game tidies or brings up to date at its start, as a crash or an older game left it.
    const fs::path data = scratch.path() / "data" / "zyndra";
    const fs::path cache = scratch.path() / "cache" / "zyndra";
    fs::create_directories(cache);
    fs::create_directories(data / "replays");
    fs::create_directories(data / "songs" / ".import-abc123" / "Half");
    fs::create_directories(data / "songs" / ".replaced-def456" / "set");
    std::ofstream(data / "songs" / ".replaced-def456" / "name") << "Aside";
    std::ofstream(cache / "songs.index") << "zyndra song index 2\n";
    const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const fs::path& leftover : {cache / ".songs.index.saving-abc123", data / ".best-scores.txt.saving-abc123",
                                     data / "replays" / ".old.zrp.saving-abc123"}) {
        std::ofstream(leftover) << "half a save";
        fs::last_write_time(leftover, two_hours_ago);
    }
    std::ofstream(data / "best-scores.txt") << "";
    const fs::path replay = written("left.zrp", left_after_a_second(*beatmap_md5(library_map)));
    const auto before = snapshot(scratch.path());

    const Verified verified = verify({replay.string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(snapshot(scratch.path()), before);
}

TEST_F(VerifyReplayTest, WhatCannotBeCheckedIsRefusedWithItsReason)
{
    std::ofstream(scratch.path() / "notes.zrp") << "not a replay at all, just some text of the right length";
    Replay elsewhere = left_after_a_second("0123456789abcdef0123456789abcdef");
    Replay renamed = elsewhere;
    renamed.map_title = "Checked [Hard]";
    elsewhere.map_title = "Somewhere Else [Easy]";
    // A play of the library's map by other rules: a later version of them, and a game from before replays
    // named their rules (format 2, the same layout).
    Replay other_rules = left_after_a_second(*beatmap_md5(library_map));
    other_rules.rules_version += 1;
    const fs::path older = scratch.path() / "older.zrp";
    {
        const std::vector<uint8_t> bytes =
            replay_file_with_body(encode_replay_body(left_after_a_second(*beatmap_md5(library_map)), 2), 2);
        std::ofstream(older, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{}, "usage: zyndra --verify-replay FILE.zrp\n"},
        {{"a.zrp", "b.zrp"}, "usage: zyndra --verify-replay FILE.zrp\n"},
        {{(scratch.path() / "missing.zrp").string()}, "missing.zrp: cannot be read: No such file or directory\n"},
        {{(scratch.path() / "notes.zrp").string()}, "notes.zrp: not a replay file\n"},
        {{written("elsewhere.zrp", elsewhere).string()},
         "elsewhere.zrp: its map, Somewhere Else [Easy], is not in the library\n"},
        {{written("renamed.zrp", renamed).string()},
         "renamed.zrp: its map, Checked [Hard], has changed since it was played\n"},
        {{written("other.zrp", other_rules).string()},
         "other.zrp: made with other rules: " + identity_text(rules_of(other_rules)) + "\n"},
        {{older.string()}, "older.zrp: made with other rules: 0.00000000\n"},
    };
    for (const Case& c : cases) {
        const Verified refused = verify(c.arguments);
        EXPECT_EQ(refused.status, 2) << c.said;
        EXPECT_EQ(refused.out, "") << c.said;
        EXPECT_TRUE(refused.err.ends_with(c.said)) << refused.err;
    }
}

TEST_F(VerifyReplayTest, AReplayMadeToHarmIsPlayedThroughAndJudgedNotObeyed)
{
    // Everything the format lets a file hold at its extremes: the fastest speed, steering flung from side to
    // side, every side pressed and released each step, dashes, the ultimate and resets all along.
    Replay replay = left_after_a_second(*beatmap_md5(library_map));
    fill_with_extreme_inputs(replay, 1200, [](uint32_t) { return 1.0e30f; });
    replay.score = 999'999'999;
    const Verified verified = verify({written("harm.zrp", replay).string()});
    EXPECT_EQ(verified.status, 1) << verified.err;
    EXPECT_NE(verified.out.find("match=no"), std::string::npos) << verified.out;
}

} // namespace
