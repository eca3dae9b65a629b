// zyndra --simulate, from outside: its lines and its refusals, and its word against a real play of the same
// map and seed, the autoplayer pressing and steering through the real window; that play then ends on its
// results screen with its row in the scores.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "player_files/replay_file.h"
#include "player_files/scores_database.h"
#include "rules/rules_identity.h"

#include "support/game_process.h"
#include "support/generated_map.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string renatus = std::string(ZYNDRA_SHARED_BEATMAPS) + "/Soleily - Renatus (Gamu) [Insane].osu";

TEST(SimulateTest, PrintsALinePerPlayerAndRefusesWhatItCannotRead)
{
    if (!std::ifstream(renatus).good()) {
        GTEST_SKIP() << "no shared beatmaps at " << ZYNDRA_SHARED_BEATMAPS;
    }
    ScratchDir scratch;
    // From any folder, with the map named from there.
    fs::copy_file(renatus, scratch.path() / "map.osu");
    GameProcess simulation({"--simulate", "map.osu", "--seed", "3"}, {"DISPLAY"}, scratch.path().string());
    ASSERT_EQ(simulation.wait_exit(30s), 0) << simulation.err();
    const std::regex line(R"(player=(perfect|good|steady|idle) result=(won|lost) at_s=\d+\.\d length_s=206\.8 )"
                          R"(boss_left=[01]\.\d\d ship_left=[01]\.\d\d)");
    std::istringstream lines(simulation.out());
    std::string text;
    std::vector<std::string> players;
    while (std::getline(lines, text)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        players.push_back(match[1]);
    }
    EXPECT_EQ(players, (std::vector<std::string>{"perfect", "good", "steady", "idle"}));
    EXPECT_NE(simulation.out().find("player=perfect result=won"), std::string::npos) << simulation.out();
    EXPECT_NE(simulation.out().find("player=good result=won"), std::string::npos) << simulation.out();
    EXPECT_NE(simulation.out().find("player=idle result=lost"), std::string::npos) << simulation.out();

    // The same map and seed, the same lines.
    GameProcess again({"--simulate", "map.osu", "--seed", "3"}, {"DISPLAY"}, scratch.path().string());
    ASSERT_EQ(again.wait_exit(30s), 0);
    EXPECT_EQ(again.out(), simulation.out());

    struct Refusal {
        std::vector<std::string> args;
        std::string reason;
    };
    std::ofstream(scratch.path() / "broken.osu") << "osu file format v14\n\n[HitObjects]\n256,192\n";
    std::ofstream(scratch.path() / "empty.osu") << "osu file format v14\n\n[Metadata]\nTitle:Nothing\n";
    const Refusal refusals[] = {
        {{"--simulate", "missing.osu"}, "missing.osu: the file cannot be opened"},
        {{"--simulate", "broken.osu"}, "broken.osu: line 4: "},
        {{"--simulate", "empty.osu"}, "empty.osu: no hit objects"},
        {{"--simulate", "map.osu", "--seed", "x"}, "usage: zyndra --simulate FILE.osu [--seed N]"},
        {{"--simulate"}, "usage: zyndra --simulate FILE.osu [--seed N]"},
    };
    for (const Refusal& r : refusals) {
        GameProcess refused(r.args, {"DISPLAY"}, scratch.path().string());
        EXPECT_EQ(refused.wait_exit(30s), 2) << r.reason;
        EXPECT_NE(refused.err().find(r.reason), std::string::npos) << refused.err();
        EXPECT_EQ(refused.out(), "") << r.reason;
    }
}

// Maps whose times would have a song step through days of silence: the simulation refuses them at once,
// saying why, where it would otherwise run for ever; the replay check refuses a lead-in of days, and checks
// a map whose last object comes days after its music as far as the music goes.
TEST(SimulateTest, AMapThatWouldRunForDaysNeverHoldsTheSimulationOrTheReplayCheck)
{
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data-home";
    const std::vector<std::string> environment = {"XDG_DATA_HOME=" + data.string(),
                                                  "XDG_CACHE_HOME=" + (scratch.path() / "cache").string()};
    struct Case {
        const char* name;
        std::string general;
        std::string objects;
        std::string reason;
        // A played song ends with its music, so a check never reaches an object past it: it is checked.
        bool checked;
    };
    const Case cases[] = {
        {"Waiting", "AudioLeadIn: 600000000\n", "256,192,1000,1,0\n256,192,2000,1,0\n",
         "its lead-in of 166 h is longer than the 60 s a map may wait for its music", false},
        {"Early", "", "256,192,-600000000,1,0\n256,192,2000,1,0\n",
         "its lead-in of 166 h is longer than the 60 s a map may wait for its music", false},
        {"Late", "", "256,192,1000,1,0\n256,192,600000000,1,0\n",
         "it has an object at 166 h, past the 5 h a map may last", true},
    };
    for (const Case& c : cases) {
        const fs::path set = data / "zyndra" / "songs" / c.name;
        fs::create_directories(set);
        const fs::path map = set / "map.osu";
        std::ofstream(map) << "osu file format v14\n\n[General]\nAudioFilename: song.wav\n"
                           << c.general << "\n[Metadata]\nTitle:" << c.name << "\nVersion:Hard\n\n[HitObjects]\n"
                           << c.objects;
        write_tone((set / "song.wav").string(), ToneFormat::wav, 220.f, 3.f, 1, 0.2f);

        GameProcess simulation({"--simulate", map.string()}, {"DISPLAY"});
        EXPECT_EQ(simulation.wait_exit(30s), 2) << c.name << ": " << simulation.out();
        EXPECT_NE(simulation.err().find("map.osu: " + c.reason), std::string::npos) << simulation.err();

        // A play of it left after a second.
        Replay replay;
        replay.game_version = "1.0.0";
        replay.beatmap_md5 = beatmap_md5(map).value_or("");
        replay.map_title = std::string(c.name) + " [Hard]";
        replay.played_at = "2026-12-17T15:04:05Z";
        replay.song_length_ms = 3000;
        for (int i = 0; i < 60; ++i) {
            replay.song_times.push_back(static_cast<float>(i) * (1000.f / 60.f));
        }
        replay.inputs = {{60, 0.f, ReplayAction::leave, 0.f}};
        replay.result = PlayResult::left;
        replay.score = 250;
        stamp_rules(replay);
        const fs::path file = scratch.path() / (std::string(c.name) + ".zrp");
        ASSERT_TRUE(write_replay_file(file, replay));
        GameProcess verify({"--verify-replay", file.string()}, {"DISPLAY"}, ZYNDRA_RUN_DIR, environment);
        const std::optional<int> status = verify.wait_exit(30s);
        if (c.checked) {
            ASSERT_TRUE(status.has_value()) << c.name << ": the check did not end";
            EXPECT_NE(*status, 2) << c.name << ": " << verify.err();
            EXPECT_NE(verify.out().find("match="), std::string::npos) << verify.out();
        } else {
            EXPECT_EQ(status, 2) << c.name << ": " << verify.out();
            EXPECT_NE(verify.err().find("map.osu: " + c.reason), std::string::npos) << verify.err();
        }
    }
}

// Maps the format's own clients read: a map of an older version whose timing points stop after six fields,
// and one with comment lines among its hit objects.
TEST(SimulateTest, SimulatesMapsOfOlderVersionsAndWithCommentLines)
{
    ScratchDir scratch;
    const std::string map = generated_map({"Older", 20, 2});
    const auto replaced = [](std::string text, const std::string& what, const std::string& with) {
        return text.replace(text.find(what), what.size(), with);
    };
    const std::string six_fields = replaced(replaced(map, "osu file format v14", "osu file format v5"),
                                            "0,500,4,2,0,100,1,0\n", "0,500,4,2,0,100\n4000,-100,4,2,0,80\n");
    std::string commented = replaced(map, "[HitObjects]\n", "[HitObjects]\n// Hit circles\n");
    commented.insert(commented.find('\n', commented.size() / 2) + 1, "\n// the second half\n");
    std::ofstream(scratch.path() / "six-fields.osu") << six_fields;
    std::ofstream(scratch.path() / "commented.osu") << commented;
    std::vector<std::string> maps = {"six-fields.osu", "commented.osu"};
    const std::string old_stacking = std::string(ZYNDRA_SHARED_BEATMAPS) + "/old-stacking.osu";
    if (std::ifstream(old_stacking).good()) {
        maps.push_back(old_stacking);
    }
    for (const std::string& name : maps) {
        GameProcess simulation({"--simulate", name}, {"DISPLAY"}, scratch.path().string());
        EXPECT_EQ(simulation.wait_exit(30s), 0) << name << ": " << simulation.err();
        EXPECT_NE(simulation.out().find("player=perfect result="), std::string::npos)
            << name << ": " << simulation.out();
    }
}

TEST(SimulateTest, AgreesWithAPlayedSongOfTheSameMapAndSeed)
{
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data-home";
    const fs::path set = data / "zyndra" / "songs" / "Measured";
    fs::create_directories(set);
    // 36 s of circles, two a second, the first sooner than a whole flight (the song starts with a lead-in,
    // which the autoplayer waits for); music a little longer.
    std::string map = generated_map({"Measured", 36, 2});
    map.replace(map.find("audio.mp3"), 9, "audio.wav");
    std::ofstream(set / "map.osu") << map;
    write_tone((set / "audio.wav").string(), ToneFormat::wav, 220.f, 38.f, 1, 0.2f);

    GameProcess simulation({"--simulate", (set / "map.osu").string(), "--seed", "7"}, {"DISPLAY"});
    ASSERT_EQ(simulation.wait_exit(30s), 0) << simulation.err();
    std::smatch perfect;
    const std::string lines = simulation.out();
    ASSERT_TRUE(std::regex_search(lines, perfect, std::regex(R"(player=perfect result=(\w+) at_s=([\d.]+))"))) << lines;

    const fs::path folder = scratch.path() / "game";
    fs::create_directories(folder);
    link_game_files(folder);
    const fs::path judgements = folder / "judgements.txt";
    GameProcess game({"--seed", "7"}, {}, folder.string(),
                     {"XDG_DATA_HOME=" + data.string(), "XDG_CACHE_HOME=" + (scratch.path() / "cache").string(),
                      "ZYNDRA_JUDGEMENT_LOG=" + judgements.string()});
    XDisplay x;
    const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(found) << game.err();
    const Window window = *found;
    ASSERT_TRUE(open_song_select(x, window)) << x.title(window);
    select_first_library_row(x, window);
    ChildProcess autoplay("python3",
                          {ZYNDRA_AUTOPLAY, "--window", std::to_string(window), "--beatmap", (set / "map.osu").string(),
                           "--key", "Return", "--library", "--dump", ZYNDRA_BEATMAP_DUMP, "--judgement-log",
                           judgements.string()},
                          {}, folder.string());
    EXPECT_EQ(autoplay.wait_exit(120s), 0) << autoplay.out() << autoplay.err();
    ASSERT_TRUE(game.wait_for_output("The song is ", 20s)) << game.out();
    std::smatch played;
    const std::string output = game.out();
    ASSERT_TRUE(std::regex_search(output, played, std::regex(R"(The song is (\w+) at ([\d.]+) s)"))) << output;
    std::printf("simulated: %s at %s s; played: %s at %s s\n", perfect[1].str().c_str(), perfect[2].str().c_str(),
                played[1].str().c_str(), played[2].str().c_str());
    EXPECT_EQ(perfect[1].str(), "won");
    std::ifstream log(judgements);
    std::ostringstream judged;
    judged << log.rdbuf();
    // The autoplayer is a person at a keyboard, not the model: its presses land some ms off the beat and it
    // steers by what it sees on the screen, some frames late, so whether and when it beats the boss is only
    // printed. That the game plays the fight the simulation plays is held exactly instead: this play's replay
    // checks through the rules as it was played (below), and the model players' own plays, recorded, check
    // as the fights the simulation played (ReplayCheckTest).

    // Space goes on from the result to the play's results; its row was in the scores before, and says
    // what the judgement log says.
    const std::optional<std::string> md5 = beatmap_md5(set / "map.osu");
    ASSERT_TRUE(md5);
    std::vector<PlayRow> rows = ScoresDatabase(data / "zyndra" / "scores.db").latest_plays(*md5);
    ASSERT_EQ(rows.size(), 1u);
    for (int i = 0; i < 40 && x.title(window) != "Zyndra - Results"; ++i) {
        x.tap_key("space");
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(x.title(window), "Zyndra - Results");
    int counts[3] = {0, 0, 0};
    double error_sum = 0.0;
    std::istringstream lines_judged(judged.str());
    double at = 0.0, due = 0.0, error = 0.0;
    std::string grade;
    while (lines_judged >> at >> due >> error >> grade) {
        counts[grade == "perfect" ? 0 : grade == "good" ? 1 : 2] += 1;
        error_sum += error;
    }
    const PlayRow& row = rows[0];
    EXPECT_EQ(row.result == PlayResult::won ? "won" : "lost", played[1].str());
    EXPECT_EQ((std::vector<int>{row.perfect, row.good, row.bad}), (std::vector<int>{counts[0], counts[1], counts[2]}));
    const int hits = counts[0] + counts[1] + counts[2];
    ASSERT_GT(hits, 20);
    ASSERT_TRUE(row.mean_error_ms && row.accuracy && row.unstable_rate);
    EXPECT_NEAR(*row.mean_error_ms, error_sum / hits, 0.01);
    EXPECT_NEAR(*row.accuracy, (counts[0] + counts[1] * 2.0 / 3.0 + counts[2] / 3.0) / (hits + row.miss), 1e-9);
    EXPECT_GT(row.score, 0);
    EXPECT_GE(row.max_combo, 1);
    EXPECT_FALSE(row.paused);

    // The play's replay was written with its row, and plays through the rules to the same play.
    ASSERT_TRUE(row.replay) << "the row names no replay";
    const fs::path replay = data / "zyndra" / "replays" / *row.replay;
    ASSERT_TRUE(fs::is_regular_file(replay)) << replay;
    const std::vector<std::string> environment = {"XDG_DATA_HOME=" + data.string(),
                                                  "XDG_CACHE_HOME=" + (scratch.path() / "cache").string()};
    GameProcess verify({"--verify-replay", replay.string()}, {"DISPLAY"}, folder.string(), environment);
    EXPECT_EQ(verify.wait_exit(30s), 0) << verify.out() << verify.err();
    EXPECT_EQ(verify.out(), "score=" + std::to_string(row.score) + " perfect=" + std::to_string(row.perfect) +
                                " good=" + std::to_string(row.good) + " bad=" + std::to_string(row.bad) +
                                " miss=" + std::to_string(row.miss) + " result=" + played[1].str() + " match=yes\n");
    // A press made on another side in a copy: its circle is missed, and the check says so.
    ReplayRead read = read_replay_file(replay);
    ASSERT_TRUE(read.ok()) << read.reason;
    EXPECT_EQ(read.replay->seed, 7u) << "the fight of the seed asked for, as simulated";
    for (ReplayInput& input : read.replay->inputs) {
        if (input.action == ReplayAction::press) {
            input.value = input.value == 4.f ? 1.f : input.value + 1.f;
            break;
        }
    }
    const fs::path changed = scratch.path() / "changed.zrp";
    ASSERT_TRUE(write_replay_file(changed, *read.replay));
    GameProcess verify_changed({"--verify-replay", changed.string()}, {"DISPLAY"}, folder.string(), environment);
    EXPECT_EQ(verify_changed.wait_exit(30s), 1) << verify_changed.out() << verify_changed.err();
    EXPECT_NE(verify_changed.out().find("match=no"), std::string::npos) << verify_changed.out();
    // One byte of the packed inputs changed: refused with a reason, not misread.
    std::string bytes;
    {
        std::ifstream in(replay, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 100u);
    bytes[bytes.size() - 20] = static_cast<char>(bytes[bytes.size() - 20] ^ 0x10);
    std::ofstream(changed, std::ios::binary | std::ios::trunc) << bytes;
    GameProcess verify_damaged({"--verify-replay", changed.string()}, {"DISPLAY"}, folder.string(), environment);
    EXPECT_EQ(verify_damaged.wait_exit(30s), 2) << verify_damaged.out() << verify_damaged.err();
    EXPECT_NE(verify_damaged.err().find("changed.zrp: damaged"), std::string::npos) << verify_damaged.err();

    // W watches it from the results, marked as a replay; Escape leaves it for the results again.
    x.tap_key("w");
    for (int i = 0; i < 100 && x.title(window).find("Measured") == std::string::npos; ++i) {
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(x.title(window).find("Measured"), std::string::npos) << x.title(window);
    std::this_thread::sleep_for(1s);
    x.tap_key("Escape");
    EXPECT_TRUE(x.wait_for_title(window, "Zyndra - Results", 20s)) << x.title(window);

    x.tap_key("Return");
    EXPECT_TRUE(x.wait_for_title(window, "Zyndra - Song Select", 20s)) << x.title(window);
    x.close_window(window);
    game.wait_exit(10s);

    // Shared: named on the command line, the replay is watched at once, then comes the main menu; dropped
    // on the window there, it is watched again.
    GameProcess shared({replay.string()}, {}, folder.string(), environment);
    const auto shared_window = x.wait_for_window("Zyndra", shared.pid(), 10s);
    ASSERT_TRUE(shared_window) << shared.err();
    const auto watching_it = [&] {
        for (int i = 0; i < 100 && x.title(*shared_window).find("Measured") == std::string::npos; ++i) {
            std::this_thread::sleep_for(200ms);
        }
        return x.title(*shared_window).find("Measured") != std::string::npos;
    };
    EXPECT_TRUE(watching_it()) << x.title(*shared_window) << shared.err();
    x.tap_key("Escape");
    EXPECT_TRUE(x.wait_for_title(*shared_window, "Zyndra - Main Menu", 20s)) << x.title(*shared_window);
    ASSERT_TRUE(x.drop_files(*shared_window, 800, 450, {replay.string()}));
    EXPECT_TRUE(watching_it()) << x.title(*shared_window) << shared.err();
    x.close_window(*shared_window);
    shared.wait_exit(10s);
}

} // namespace
