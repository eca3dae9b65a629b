// One scripted play of a song, through the real application, at several drawing rates: the rules run in
// fixed steps and input reaches them at its own time, so the ship's path, the grades, the combo and the
// score do not depend on how often the game draws.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/application.h"
#include "beatmap/beatmap_reader.h"
#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "render/texture_catalogue.h"
#include "rules/replay_check.h"
#include "screens/main_menu.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"
#include "support/test_song.h"
#include "support/tone_file.h"

namespace {

// What a play left behind, to compare between rates.
struct Play {
    // The ship's x at song times (ms, as whole hundredths) seen at the end of frames.
    std::map<long, float> path;
    std::string judgements;
    int32_t combo = 0;
    int32_t score = 0;
    size_t shots = 0;
    // The fight: where the boss stood and what it had left, what it had sent.
    float boss_x = 0.f;
    float boss_health = 0.f;
    size_t enemies = 0;
    size_t structures = 0;
    size_t enemy_shots = 0;
    PlayResult state = PlayResult::running;
    uint32_t section_repeats = 0;
    // The play's replay, once it has been quit (none when a replay was watched).
    std::shared_ptr<const Replay> replay;
};

struct ScriptedKey {
    float song_ms;
    int key;
    int action;
};

// The script: steering both ways, a dash, and presses early, on time and late on the beats of the map.
// (No time falls on a whole number of steps, where rounding could put a key on either side of a step.)
const std::vector<ScriptedKey> script = {
    {505.f, GLFW_KEY_A, GLFW_PRESS},
    {1210.f, GLFW_KEY_A, GLFW_RELEASE},
    {1333.f, GLFW_KEY_D, GLFW_PRESS},
    {1505.f, GLFW_KEY_LEFT_SHIFT, GLFW_PRESS},
    {1520.f, GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE},
    {1990.f, GLFW_KEY_J, GLFW_PRESS},
    {2003.f, GLFW_KEY_J, GLFW_RELEASE},
    {2287.f, GLFW_KEY_D, GLFW_RELEASE},
    {2565.f, GLFW_KEY_I, GLFW_PRESS},
    {2580.f, GLFW_KEY_I, GLFW_RELEASE},
    {3004.f, GLFW_KEY_L, GLFW_PRESS},
    {3030.f, GLFW_KEY_L, GLFW_RELEASE},
    {3391.f, GLFW_KEY_K, GLFW_PRESS},
    {3406.f, GLFW_KEY_K, GLFW_RELEASE},
    {3502.f, GLFW_KEY_D, GLFW_PRESS},
    {4001.f, GLFW_KEY_J, GLFW_PRESS},
    {4016.f, GLFW_KEY_J, GLFW_RELEASE},
    {4105.f, GLFW_KEY_D, GLFW_RELEASE},
};

class FrameRateTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::current_path(ZYNDRA_RUN_DIR);
        FMOD::setManualRendering(true); // the clock moves by the frames' times only
        music = scratch.path() / "song.wav";
        write_tone(music.string(), ToneFormat::wav, 220.f, 20.f, 1, 0.2f);
        beatmap = scratch.path() / "map.osu";
        std::ofstream(beatmap) << "osu file format v14\n\n[Metadata]\nTitle:Rates\nArtist:Zyndra\n\n[HitObjects]\n"
                                  "0,192,2000,1,0\n256,0,2500,1,0\n512,192,3000,1,0\n256,384,3500,1,0\n"
                                  "0,192,4000,1,0\n";
    }
    void TearDown() override
    {
        FMOD::setManualRendering(false);
        glfwTerminate();
    }

    Song song(bool from_library) const
    {
        Song song = test_song(music, beatmap);
        song.from_library = from_library;
        return song;
    }

    // Plays the script with frames of the given times until the song has run 5 s, then quits it; or, given a
    // replay, watches it to its end.
    // With a practice, the script's keys come at its song times at the practice's rate, and the play runs
    // as long as 5 s of song would.
    Play play(const std::function<float(int)>& frame_ms, bool from_library = false,
              std::shared_ptr<const Replay> watched = nullptr, Practice practice = {})
    {
        const std::filesystem::path log = scratch.path() / "judgements.txt";
        std::filesystem::remove(log);
        ::Run run;
        PlaySettings settings;
        settings.fight_seed = 1; // the boss's choices and the bursts draw the same numbers at every rate
        Application app;
        {
            StdCapture quiet(STDOUT_FILENO);
            EXPECT_TRUE(app.init({1600.f, 900.f}, false, [&](ScreenFlow& flow, TextureCatalogue& catalogue) {
                return std::make_unique<MainMenu>(
                    GameContext{flow, catalogue, run, settings, built_in_songs(), {1600.f, 900.f}});
            }));
            app.flow.queue(std::make_unique<SongLevel>(
                GameContext{app.flow, *app.catalogue, run, settings, built_in_songs(), {1600.f, 900.f}},
                song(from_library), PlayOutcomeSlot{}, watched, practice));
            setenv("ZYNDRA_JUDGEMENT_LOG", log.c_str(), 1);
            app.current().done = 1;
            app.update(0.f); // the level starts: its first step starts the music
            unsetenv("ZYNDRA_JUDGEMENT_LOG");
        }
        auto& level = dynamic_cast<SongLevel&>(app.current());
        // The song's clock is 0 where the level's first step ended.
        const double song_start = app.steps.steps();
        for (const ScriptedKey& k : watched != nullptr ? std::vector<ScriptedKey>{} : script) {
            InputEvent event;
            event.key = k.key;
            event.action = k.action;
            event.at_ms = song_start + k.song_ms / practice.rate();
            app.queue_input(event);
        }
        Play result;
        // Until 5 s of song, or the fight's end; a replay to its own end.
        const double played_for_ms = 5000.0 / practice.rate();
        for (int n = 0; (watched != nullptr || app.steps.steps() - song_start < played_for_ms) &&
                        level.play.state == PlayResult::running && !level.is_done();
             ++n) {
            app.update(frame_ms(n));
            result.path[std::lround(level.play.song_time * 100.f)] = level.play.player.position.x;
        }
        if (watched == nullptr && level.play.state == PlayResult::running) {
            level.choose(PauseChoice::quit);
        }
        result.replay = level.kept_replay;
        std::ifstream in(log);
        result.judgements.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        result.combo = level.play.combo;
        result.score = watched != nullptr ? level.play.score : run.score;
        result.shots = level.play.player_bullets.size();
        result.boss_x = level.play.boss.position.x;
        result.boss_health = level.play.boss.get_health();
        result.enemies = level.play.little_enemies.size();
        result.structures = level.play.structures.size();
        result.enemy_shots = level.play.enemy_bullets.size();
        result.state = level.play.state;
        result.section_repeats = level.play.section_repeats;
        app.destroy();
        return result;
    }

    ScratchDir scratch;
    std::filesystem::path music, beatmap;
};

// The grades and the presses' song times; the errors are in the same lines, to a thousandth.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(FrameRateTest, TheSameScriptPlaysTheSameAtEveryDrawingRate)
{
    const Play at_60 = play([](int) { return 1000.f / 60.f; });
    ASSERT_EQ(lines_of(at_60.judgements).size(), 5u) << at_60.judgements;
    // The script's presses: 10 ms early, 65 late, 4 late, 109 early, 1 late.
    EXPECT_NE(at_60.judgements.find("perfect"), std::string::npos);
    EXPECT_NE(at_60.judgements.find("good"), std::string::npos);
    EXPECT_NE(at_60.judgements.find("bad"), std::string::npos);

    struct Case {
        const char* rate;
        std::function<float(int)> frame_ms;
    };
    const Case cases[] = {
        {"30 Hz", [](int) { return 1000.f / 30.f; }},
        {"144 Hz", [](int) { return 1000.f / 144.f; }},
        {"240 Hz", [](int) { return 1000.f / 240.f; }},
        {"unpaced", [](int n) { return 2.f + static_cast<float>((n * 7919) % 29); }},
    };
    for (const Case& c : cases) {
        const Play other = play(c.frame_ms);
        EXPECT_EQ(other.judgements, at_60.judgements) << c.rate;
        EXPECT_EQ(other.combo, at_60.combo) << c.rate;
        EXPECT_EQ(other.score, at_60.score) << c.rate;
        EXPECT_EQ(other.shots, at_60.shots) << c.rate;
        int compared = 0;
        for (const auto& [at, x] : other.path) {
            const auto same = at_60.path.find(at);
            if (same != at_60.path.end()) {
                ++compared;
                EXPECT_NEAR(x, same->second, 1.f) << c.rate << " at " << static_cast<double>(at) / 100.0 << " ms";
            }
        }
        EXPECT_GT(compared, 100) << c.rate;
    }
    // The ship did move: left, then right with a dash.
    float lowest = 1e9f, highest = -1e9f;
    for (const auto& [at, x] : at_60.path) {
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
    }
    EXPECT_LT(lowest, 600.f - 300.f);
    EXPECT_GT(highest, lowest + 300.f);
}

TEST_F(FrameRateTest, ALibrarySongsFightIsTheSameAtEveryDrawingRate)
{
    // The same script on the map as a player's own song: its fight measured from the map, with one seed.
    // (A boss measured for five circles falls to the first shots.)
    const Play at_60 = play([](int) { return 1000.f / 60.f; }, true);
    ASSERT_FALSE(at_60.judgements.empty());
    for (const auto& [rate, frame] : {std::pair{"30 Hz", 1000.f / 30.f}, std::pair{"144 Hz", 1000.f / 144.f}}) {
        const Play other = play([frame](int) { return frame; }, true);
        EXPECT_EQ(other.judgements, at_60.judgements) << rate;
        EXPECT_EQ(other.score, at_60.score) << rate;
        EXPECT_EQ(other.shots, at_60.shots) << rate;
        EXPECT_FLOAT_EQ(other.boss_x, at_60.boss_x) << rate;
        EXPECT_FLOAT_EQ(other.boss_health, at_60.boss_health) << rate;
        EXPECT_EQ(other.enemies, at_60.enemies) << rate;
        EXPECT_EQ(other.structures, at_60.structures) << rate;
        EXPECT_EQ(other.enemy_shots, at_60.enemy_shots) << rate;
        EXPECT_EQ(other.state, at_60.state) << rate;
    }
}

} // namespace

namespace {

TEST_F(FrameRateTest, PlaysRecordedAtThirtyAndAHundredAndFortyFourHertzReplayAsTheyWerePlayed)
{
    std::ifstream map_file(beatmap);
    const Beatmap map = parse_beatmap(map_file, nullptr);
    // The built-in kind of song quit after 5 s, and a library song's fight won by its first shots.
    for (const auto& [rate, frame, from_library] :
         {std::tuple{"30 Hz", 1000.f / 30.f, false}, std::tuple{"144 Hz", 1000.f / 144.f, true}}) {
        const Play played = play([frame](int) { return frame; }, from_library);
        ASSERT_NE(played.replay, nullptr) << rate;
        const Replay& replay = *played.replay;
        EXPECT_EQ(replay.result, from_library ? PlayResult::won : PlayResult::quit) << rate;
        EXPECT_EQ(replay.score, played.score) << rate;
        EXPECT_EQ(static_cast<size_t>(replay.perfect + replay.good + replay.bad), lines_of(played.judgements).size())
            << rate;
        // Through the rules with no window: the same play.
        const ReplayCheck check = check_replay(replay, map, song(from_library));
        EXPECT_TRUE(check.matches(replay)) << rate << ": " << check.line(replay);
        // Watched at another rate: the same judgements, the same score, the same fight.
        const Play watched =
            play([](int n) { return 5.f + static_cast<float>(n % 3) * 10.f; }, from_library, played.replay);
        EXPECT_EQ(watched.judgements, played.judgements) << rate;
        EXPECT_EQ(watched.score, replay.score) << rate;
        EXPECT_EQ(watched.state, played.state) << rate;
        EXPECT_FLOAT_EQ(watched.boss_health, played.boss_health) << rate;
        EXPECT_EQ(watched.shots, played.shots) << rate;
    }
}

} // namespace

namespace {

// The grade and the error (to a tenth of a millisecond) of each judged press: "perfect 10.0".
std::vector<std::string> grades_and_errors(const std::string& judgements)
{
    std::vector<std::string> found;
    for (const std::string& line : lines_of(judgements)) {
        std::istringstream in(line);
        double at = 0.0, due = 0.0, error = 0.0;
        std::string grade;
        in >> at >> due >> error >> grade;
        char text[64];
        std::snprintf(text, sizeof text, "%s %.1f", grade.c_str(), error);
        found.emplace_back(text);
    }
    return found;
}

TEST_F(FrameRateTest, APractisedPlayIsJudgedInSongTimeAndItsReplayChecksAndWatchesAsPlayed)
{
    std::ifstream map_file(beatmap);
    const Beatmap map = parse_beatmap(map_file, nullptr);
    const Play as_it_is[] = {play([](int) { return 1000.f / 60.f; }), play([](int) { return 1000.f / 60.f; }, true)};
    struct Case {
        const char* what;
        Practice practice;
        bool from_library;
    };
    const Case cases[] = {
        {"1.50x", {150, std::nullopt, false}, false},
        {"0.50x, no-fail, a library song", {50, std::nullopt, true}, true},
        {"1.25x, 1.5-3.6 s on repeat", {125, SongSection{1500, 3600}, false}, true},
    };
    for (const Case& c : cases) {
        const Play played = play([](int) { return 1000.f / 60.f; }, c.from_library, nullptr, c.practice);
        if (!c.practice.section) {
            // The keys came at the script's song times, so they are judged as they were at 1.00x.
            EXPECT_EQ(grades_and_errors(played.judgements), grades_and_errors(as_it_is[c.from_library].judgements))
                << c.what;
        } else {
            EXPECT_GE(played.section_repeats, 1u) << c.what;
        }
        ASSERT_NE(played.replay, nullptr) << c.what;
        const Replay& replay = *played.replay;
        EXPECT_EQ(replay.practice, c.practice) << c.what;
        const ReplayCheck check = check_replay(replay, map, song(c.from_library));
        EXPECT_TRUE(check.matches(replay)) << c.what << ": " << check.line(replay);
        const Play watched =
            play([](int n) { return 5.f + static_cast<float>(n % 3) * 10.f; }, c.from_library, played.replay);
        EXPECT_EQ(watched.judgements, played.judgements) << c.what;
        EXPECT_EQ(watched.score, replay.score) << c.what;
        EXPECT_FLOAT_EQ(watched.boss_health, played.boss_health) << c.what;
    }
}

} // namespace
