#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "entities/spawning.h"
#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "rules/library_song.h"
#include "support/gl_test.h"
#include "support/std_capture.h"
#include "support/test_song.h"
#include "support/tone_file.h"

namespace {

// A song level on a small beatmap of our own and a 20-second tone, with the mix rendered only when the
// test asks (so the music never ends by itself and the clock moves only by the times the test gives).
using TestLevel = SongLevel;

std::string osu_file(const std::string& hit_objects)
{
    return "osu file format v14\n\n[General]\nAudioFilename: song.wav\n\n[Metadata]\nTitle:Test Song\n"
           "Artist:Zyndra\n\n[HitObjects]\n" +
           hit_objects;
}

class SongLevelTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        FMOD::setManualRendering(true);
        music = (scratch_dir() / "song.wav").string();
        write_tone(music, ToneFormat::wav, 220.f, 20.f, 2, 0.2f);
    }
    void TearDown() override
    {
        if (level != nullptr) {
            level->destroy();
            level.reset();
        }
        FMOD::setManualRendering(false);
        GlTest::TearDown();
    }

    // Loads a level on the given hit objects and runs its first update (which starts the music).
    TestLevel& start(const std::string& hit_objects, bool stream_music = false)
    {
        const std::string beatmap = (scratch_dir() / "map.osu").string();
        std::ofstream(beatmap) << osu_file(hit_objects);
        Song song = test_song(music, beatmap);
        song.stream_music = stream_music;
        level = std::make_unique<TestLevel>(game_context(), song);
        StdCapture out(STDOUT_FILENO);
        EXPECT_TRUE(level->init());
        level->update(0.f);
        return *level;
    }

    std::unique_ptr<TestLevel> level;
    std::string music;
};

TEST_F(SongLevelTest, AMapWithoutTitleOrArtistIsNamedAsItsRowIs)
{
    // A library map whose file names neither: the window's title says what song select's row says.
    const std::filesystem::path beatmap = scratch_dir() / "Nameless [4K].osu";
    std::ofstream(beatmap) << "osu file format v14\n\n[General]\nAudioFilename: song.wav\n\n[HitObjects]\n"
                              "256,192,5000,1,0\n";
    LibraryEntry entry;
    entry.beatmap_path = beatmap;
    entry.set_folder = scratch_dir();
    entry.summary.audio_file = "song.wav";
    level = std::make_unique<TestLevel>(game_context(), song_for(entry));
    StdCapture out(STDOUT_FILENO);
    const bool started = level->init();
    out.finish();
    ASSERT_TRUE(started);
    EXPECT_EQ(level->get_title(), "Nameless [4K] - Unknown artist");
}

TEST_F(SongLevelTest, ALibrarySongWhoseFirstCircleComesSoonStartsWithALeadIn)
{
    // A player's map with its first circle at 956 ms, sooner than a circle's 1668 ms flight: the song starts
    // 43 steps early, so that circle flies its whole way in, and the music starts after them, on time.
    const std::filesystem::path beatmap = scratch_dir() / "early.osu";
    std::ofstream(beatmap) << osu_file("256,0,956,1,0\n256,384,3000,1,0\n");
    Song song = test_song(music, beatmap.string());
    song.from_library = true;
    level = std::make_unique<TestLevel>(game_context(), song);
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level->init());
    }
    constexpr float step = 1000.f / 60.f;
    level->update(step);
    EXPECT_NEAR(level->play.song_time, -43.f * step, 1e-3);
    EXPECT_FALSE(level->sound_bank.is_playing(level->sound_bank.get_music_channel()));
    level->update(step);
    ASSERT_EQ(level->play.beat_circles.size(), 1u) << "launched one flight before its beat";
    // Launched within a step of its whole flight (500 px beyond the ring, 90 px from the ship), and moved
    // on one step; without a lead-in it would have started at 286 px.
    EXPECT_GT(len(level->play.beat_circles[0].offset), 90.f + 500.f - 2.f * 500.f / 1668.f * step);
    for (int i = 2; i < 43; ++i) {
        level->update(step);
        ASSERT_FALSE(level->sound_bank.is_playing(level->sound_bank.get_music_channel())) << "step " << i;
    }
    level->update(step);
    EXPECT_TRUE(level->sound_bank.is_playing(level->sound_bank.get_music_channel())) << "after the lead-in";
    EXPECT_NEAR(level->play.song_time, 0.f, 1e-2);
}

TEST_F(SongLevelTest, EscapePausesTheSongAndThePanelResumesRetriesOrQuits)
{
    // The level's place in a flow is held by a marker (the level itself is the test's), with the next song
    // of a run and the screen the run ends on queued after it.
    struct Marker : Level {
        using Level::Level;
        bool init() override { return true; }
    };
    const auto start_in_flow = [&] {
        flow.clear();
        TestLevel& l = start("256,192,5000,1,0\n256,192,6000,1,0\n");
        flow.queue(std::make_unique<Marker>(1600.f, 900.f)); // the level's place
        flow.queue(std::make_unique<Marker>(1600.f, 900.f)); // the next song of a run
        flow.queue(std::make_unique<Marker>(1600.f, 900.f)); // where the run ends
        return std::ref(l);
    };
    TestLevel& l = start_in_flow();
    const float step = 1000.f / 60.f;
    l.update(step);
    const float before = l.play.song_time;
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    ASSERT_TRUE(l.paused);
    EXPECT_EQ(l.pause_panel.choice(), PauseChoice::resume) << "Resume is chosen as the panel opens";
    for (int i = 0; i < 30; ++i) {
        l.update(step);
    }
    EXPECT_EQ(l.play.song_time, before) << "nothing moves while paused";
    EXPECT_FALSE(l.play.record.paused) << "before the first circle the play is not marked paused";
    // A direction key does nothing on the panel; the arrows and Tab go round it.
    l.on_key(GLFW_KEY_J, GLFW_PRESS, 0);
    const std::pair<int, PauseChoice> moves[] = {{GLFW_KEY_DOWN, PauseChoice::retry},
                                                 {GLFW_KEY_DOWN, PauseChoice::quit},
                                                 {GLFW_KEY_DOWN, PauseChoice::resume},
                                                 {GLFW_KEY_UP, PauseChoice::quit},
                                                 {GLFW_KEY_TAB, PauseChoice::resume}};
    for (const auto& [key, chosen] : moves) {
        l.on_key(key, GLFW_PRESS, 0);
        EXPECT_EQ(l.pause_panel.choice(), chosen);
    }
    // The cursor over a row chooses it; Escape again resumes, counting back in for a second first.
    l.on_mouse_move(800.0, 450.0);
    EXPECT_EQ(l.pause_panel.choice(), PauseChoice::retry);
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    EXPECT_FALSE(l.paused);
    for (int i = 0; i < 59; ++i) {
        l.update(step);
        ASSERT_EQ(l.play.song_time, before) << "counting in, step " << i;
    }
    l.update(step);
    l.update(step);
    EXPECT_GT(l.play.song_time, before) << "the song goes on after the count";
    EXPECT_EQ(l.done, 0);

    // Retry: the same song again, next, with what it made taken back; the rest still follows.
    l.play.song_time = 5500.f;
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    EXPECT_TRUE(l.play.record.paused) << "between the first circle and the last";
    run.score += 500;
    l.on_key(GLFW_KEY_DOWN, GLFW_PRESS, 0);
    l.on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    EXPECT_EQ(l.done, 1);
    EXPECT_EQ(run.score, l.score_at_start);
    ASSERT_EQ(flow.size(), flow.position() + 4);
    EXPECT_NE(dynamic_cast<SongLevel*>(flow.at(flow.position() + 1)), nullptr);

    // Quit, by a click on its row: to where the run ends, what was queued between dropped.
    level->destroy();
    level.reset();
    TestLevel& again = start_in_flow();
    again.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    again.on_mouse_move(800.0, 450.0 + PausePanel::row_height);
    again.on_mouse_click({0.f, 0.f});
    EXPECT_EQ(again.done, 1);
    ASSERT_EQ(flow.size(), flow.position() + 2) << "only the run's last screen is left";
}

TEST_F(SongLevelTest, HoldingQuickRetryHalfASecondStartsTheSongAgain)
{
    // The level's place in a flow, with the next song of a run after it, as in the pause test.
    struct Marker : Level {
        using Level::Level;
        bool init() override { return true; }
    };
    struct Case {
        const char* what;
        bool paused;
        std::vector<std::pair<int, int>> holds; // ms held, then ms let go, update by update of 100 ms
        bool retried;
    };
    const Case cases[] = {
        {"held half a second", false, {{500, 0}}, true},
        {"let go after 400 ms, then held 400 ms more", false, {{400, 100}, {400, 0}}, false},
        {"held half a second on the pause panel", true, {{500, 0}}, true},
        {"pressed and let go between updates", false, {{0, 1000}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flow.clear();
        TestLevel& l = start("256,192,5000,1,0\n256,192,6000,1,0\n");
        flow.queue(std::make_unique<Marker>(1600.f, 900.f)); // the level's place
        flow.queue(std::make_unique<Marker>(1600.f, 900.f)); // the next song of a run
        if (c.paused) {
            l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
        }
        run.score = l.score_at_start + 700; // what the song made so far
        for (const auto& [held, let_go] : c.holds) {
            l.on_key(GLFW_KEY_GRAVE_ACCENT, GLFW_PRESS, 0);
            for (int ms = 0; ms < held && l.done == 0; ms += 100) {
                l.on_key(GLFW_KEY_GRAVE_ACCENT, GLFW_REPEAT, 0);
                l.update(100.f);
            }
            l.on_key(GLFW_KEY_GRAVE_ACCENT, GLFW_RELEASE, 0);
            for (int ms = 0; ms < let_go; ms += 100) {
                l.update(100.f);
            }
        }
        EXPECT_EQ(l.done, c.retried ? 1 : 0);
        EXPECT_EQ(run.score, c.retried ? l.score_at_start : l.score_at_start + 700);
        EXPECT_EQ(flow.size(), flow.position() + (c.retried ? 3 : 2));
        if (c.retried) {
            EXPECT_NE(dynamic_cast<SongLevel*>(flow.at(flow.position() + 1)), nullptr) << "the same song, next";
        }
        level->destroy();
        level.reset();
    }

    // A level that could not start only waits for SPACE.
    const std::string beatmap = (scratch_dir() / "broken.osu").string();
    std::ofstream(beatmap) << osu_file("1,2,x,1,0\n");
    level = std::make_unique<TestLevel>(game_context(), test_song(music, beatmap));
    StdCapture err(STDERR_FILENO);
    ASSERT_FALSE(level->init());
    level->on_key(GLFW_KEY_GRAVE_ACCENT, GLFW_PRESS, 0);
    for (int i = 0; i < 10; ++i) {
        level->update(100.f);
    }
    EXPECT_EQ(level->done, 0);
}

TEST_F(SongLevelTest, AfterAPauseThePressesAreStillJudgedAgainstTheMusicAsHeard)
{
    // The silent output, whose music moves in real time and says exactly where it is heard; the level in
    // steps of 1/60 s against the wall clock, as the game's loop runs it; the music streamed, as a player's
    // own song is. Each press is made at a known distance from the moment its beat is heard (by the
    // music's own position, not the song's clock) and must be judged at that distance: before a pause of
    // 3 s, and after it.
    FMOD::setManualRendering(false);
    music = (scratch_dir() / "long.wav").string();
    write_tone(music, ToneFormat::wav, 220.f, 90.f, 1, 0.2f); // a boss of 90 health outlasts the shots
    struct Press {
        float beat;
        int key;
        double error; // ms after the beat is heard
    };
    constexpr float pause_at = 3000.f;
    const Press presses[] = {{1500.f, GLFW_KEY_J, 0.0}, {2000.f, GLFW_KEY_I, -15.0}, {2500.f, GLFW_KEY_L, 20.0},
                             {3300.f, GLFW_KEY_K, 0.0}, {3700.f, GLFW_KEY_J, 12.0},  {4200.f, GLFW_KEY_I, -20.0},
                             {5000.f, GLFW_KEY_L, 5.0}, {6000.f, GLFW_KEY_K, 0.0}};
    const std::map<int, const char*> places = {
        {GLFW_KEY_J, "0,192"}, {GLFW_KEY_I, "256,0"}, {GLFW_KEY_L, "512,192"}, {GLFW_KEY_K, "256,384"}};
    std::string objects;
    for (const Press& p : presses) {
        objects += std::string(places.at(p.key)) + "," + std::to_string(static_cast<int>(p.beat)) + ",1,0\n";
    }
    const std::string log = (scratch_dir() / "judgements.txt").string();
    setenv("ZYNDRA_JUDGEMENT_LOG", log.c_str(), 1);
    TestLevel& l = start(objects, true);
    unsetenv("ZYNDRA_JUDGEMENT_LOG");

    using wall = std::chrono::steady_clock;
    const wall::time_point origin = wall::now();
    const auto now_ms = [&] { return std::chrono::duration<double, std::milli>(wall::now() - origin).count(); };
    const auto heard_ms = [&] {
        const std::optional<double> heard = l.sound_bank.music_heard_ms();
        EXPECT_TRUE(heard) << "the silent output says where its music is";
        return heard.value_or(0.0);
    };
    constexpr double step_ms = 1000.0 / 60.0;
    double step_end = 0.0;
    size_t pressed = 0;
    // One step at its moment, as the game's loop runs it (late by the lag it measures), then the presses
    // the step reached, each at the moment the music as heard now puts it.
    const auto step = [&] {
        step_end += step_ms;
        std::this_thread::sleep_until(origin + std::chrono::duration<double, std::milli>(step_end));
        l.step_lag_ms = static_cast<float>(now_ms() - step_end);
        l.update(static_cast<float>(step_ms));
        while (pressed < std::size(presses) && !l.paused && l.count_in_left_ms == 0.f) {
            const Press& p = presses[pressed];
            const double now = now_ms();
            const double moment = now - (heard_ms() - (p.beat + p.error));
            if (moment > step_end) {
                break;
            }
            l.on_timed_key(p.key, GLFW_PRESS, 0, static_cast<float>(step_end - moment));
            l.on_timed_key(p.key, GLFW_RELEASE, 0, static_cast<float>(step_end - moment));
            ++pressed;
        }
    };

    while (l.play.song_time < pause_at) {
        step();
    }
    // Escape comes in the next frame, half a step after the song's last one; the music stops then.
    std::this_thread::sleep_until(origin + std::chrono::duration<double, std::milli>(step_end + step_ms / 2.0));
    const double paused_at = now_ms();
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    ASSERT_TRUE(l.paused);
    const float stopped_song = l.play.song_time;
    const double stopped_music = heard_ms();
    EXPECT_NEAR(stopped_music - stopped_song, paused_at - step_end, 2.0) << "the music stops when the song is paused";
    for (const double pause_end = now_ms() + 3000.0; now_ms() < pause_end;) {
        step();
        ASSERT_EQ(l.play.song_time, stopped_song) << "the steps stand still while paused";
    }
    EXPECT_NEAR(heard_ms(), stopped_music, 0.1) << "the music stands still while paused";
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    ASSERT_FALSE(l.paused);
    while (l.count_in_left_ms > 0.f) {
        step();
    }
    // The step that ended the count-in let the music go again.
    EXPECT_NEAR(heard_ms(), stopped_music, 5.0) << "the music goes on from where it stopped";
    EXPECT_NEAR(l.play.song_time, stopped_song, step_ms + 1.0) << "and the song with it";
    while (l.play.song_time < presses[std::size(presses) - 1].beat + 200.f && l.play.state == PlayResult::running) {
        step();
    }
    ASSERT_EQ(pressed, std::size(presses));

    std::map<float, double> judged; // beat, judged error
    std::ifstream in(log);
    double at = 0.0, beat = 0.0, error = 0.0;
    std::string grade;
    while (in >> at >> beat >> error >> grade) {
        judged[static_cast<float>(beat)] = error;
    }
    for (const Press& p : presses) {
        const char* when = p.beat < pause_at ? "before the pause" : "after the pause";
        const auto found = judged.find(p.beat);
        ASSERT_NE(found, judged.end()) << "the press on " << p.beat << " was not judged";
        std::printf("%s: beat %.0f ms, pressed %+.1f ms from it as heard, judged %+.3f ms\n", when, p.beat, p.error,
                    found->second);
        EXPECT_NEAR(found->second, p.error, 3.0) << "the press on " << p.beat << ", " << when;
    }
}

TEST_F(SongLevelTest, LoadsTitleBossHealthAndTheScreenFillingBackground)
{
    TestLevel& l = start("256,192,5000,1,0\n");
    EXPECT_EQ(l.get_title(), "Test Song - Zyndra");
    EXPECT_EQ(l.play.song_length, 20000u);
    EXPECT_FLOAT_EQ(l.play.boss.get_max_health(), 20.f) << "one health point per second of music";
    EXPECT_FLOAT_EQ(l.play.player.get_health(), 10.f);
    const BoundingBox b = l.background.get_bounding_box();
    EXPECT_NEAR(b.min_x, 0.f, 1e-3);
    EXPECT_NEAR(b.max_y, 900.f, 1e-3);
    EXPECT_TRUE(l.sound_bank.is_playing(l.sound_bank.get_music_channel())) << "the first update starts the music";
    EXPECT_EQ(l.play.song_time, 0.f);
    l.update(16.f);
    EXPECT_EQ(l.play.song_time, 16.f);
}

TEST_F(SongLevelTest, APlayersSongIsStreamedABuiltInOneDecodedWhole)
{
    for (const bool stream : {false, true}) {
        TestLevel& l = start("256,192,5000,1,0\n", stream);
        FMOD_MODE mode = 99;
        l.sound_bank.music->getMode(&mode);
        EXPECT_EQ(mode, stream ? FMOD_CREATESTREAM : FMOD_DEFAULT);
        EXPECT_EQ(l.play.song_length, 20000u) << "the boss's health comes from the same length";
        EXPECT_TRUE(l.sound_bank.is_playing(l.sound_bank.get_music_channel()));
        level->destroy();
        level.reset();
    }
}

TEST_F(SongLevelTest, CirclesLaunchAheadOfTheirBeatOnShortenedPathsWhenLate)
{
    struct Case {
        float clock;
        float distance;
        float scale;
    };
    for (const Case c : {Case{332.f, 500.f, 1.5f}, Case{1000.f, 299.76f, 1.0547f}}) {
        TestLevel& l = start("0,192,2000,1,0\n");
        l.play.song_time = c.clock;
        l.play.launch_due_beats();
        ASSERT_EQ(l.play.beat_circles.size(), 1u) << c.clock;
        const BeatCircle& circle = l.play.beat_circles.front();
        EXPECT_EQ(circle.get_direction(), 1);
        EXPECT_NEAR(std::fabs(circle.offset.x), c.distance + 90.f, 0.05f);
        EXPECT_NEAR(circle.scale.x, c.scale, 1e-3);
        EXPECT_NEAR(circle.position.x, l.play.player.position.x - c.distance - 90.f, 0.05f);
        EXPECT_EQ(l.play.launch_index, 1u);
        l.destroy();
    }

    // A beat at 0 ms is launched on the first update, right at the mark.
    TestLevel& l = start("256,0,0,1,0\n");
    ASSERT_EQ(l.play.beat_circles.size(), 1u);
    EXPECT_NEAR(l.play.beat_circles.front().offset.y, -90.f, 0.05f);
    EXPECT_NEAR(l.play.beat_circles.front().scale.x, 0.388f, 1e-3);
}

TEST_F(SongLevelTest, PressesAreGradedByTheirErrorAtTheWindowEdges)
{
    struct Case {
        float error;
        float damage; // 0: no shot
        int combo;
    };
    const Case cases[] = {{40.f, 10.f, 1}, {40.5f, 5.f, 1},  {80.f, 5.f, 1},  {80.5f, 3.f, 0},
                          {120.f, 3.f, 0}, {120.5f, 0.f, 0}, {-40.f, 10.f, 1}};
    for (const Case& c : cases) {
        TestLevel& l = start("0,192,3000,1,0\n");
        l.play.song_time = 3000.f - 1668.f;
        l.play.launch_due_beats();
        ASSERT_EQ(l.play.beat_circles.size(), 1u);
        l.play.song_time = 3000.f + c.error;
        l.press_beat(3); // wrong side: nothing
        EXPECT_TRUE(l.play.player_bullets.empty());
        l.press_beat(1);
        if (c.damage == 0.f) {
            EXPECT_TRUE(l.play.player_bullets.empty()) << c.error;
            EXPECT_EQ(l.play.beat_circles.size(), 1u);
        } else {
            ASSERT_EQ(l.play.player_bullets.size(), 1u) << c.error;
            EXPECT_EQ(l.play.player_bullets.front().get_damage(), c.damage) << c.error;
            EXPECT_TRUE(l.play.beat_circles.empty());
            EXPECT_EQ(l.play.player_bullets.front().picture, ArenaPicture::round_shot);
            EXPECT_TRUE(l.play.player.bullet_toggle) << "the next shot uses the other picture";
        }
        EXPECT_EQ(l.play.combo, c.combo) << c.error;
        l.destroy();
    }
}

TEST_F(SongLevelTest, JudgedPressesAreLoggedWhenThePlayerAsks)
{
    const std::string log = (scratch_dir() / "judgements.txt").string();
    setenv("ZYNDRA_JUDGEMENT_LOG", log.c_str(), 1);
    TestLevel& l = start("0,192,3000,1,0\n256,0,3500,1,0\n512,192,4000,1,0\n");
    unsetenv("ZYNDRA_JUDGEMENT_LOG");
    l.play.song_time = 4000.f - 1668.f;
    l.play.launch_due_beats();
    l.play.song_time = 2960.f;
    l.press_beat(1);
    l.press_beat(1); // nothing left to judge on that side: no line
    l.play.song_time = 3560.25f;
    l.press_beat(2);
    l.play.song_time = 4100.f;
    l.press_beat(3);
    std::ifstream in(log);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, "2960.000 3000.000 -40.000 perfect\n3560.250 3500.000 60.250 good\n"
                       "4100.000 4000.000 100.000 bad\n");

    // Without the variable nothing is written; a file that cannot be opened is reported, and play goes on.
    l.destroy();
    TestLevel& quiet = start("0,192,3000,1,0\n");
    EXPECT_FALSE(quiet.judgement_log.is_open());
    setenv("ZYNDRA_JUDGEMENT_LOG", (scratch_dir() / "no-such-folder" / "log.txt").c_str(), 1);
    StdCapture err(STDERR_FILENO);
    const JudgementLog broken = JudgementLog::from_environment();
    unsetenv("ZYNDRA_JUDGEMENT_LOG");
    EXPECT_FALSE(broken.is_open());
    EXPECT_NE(err.finish().find("ZYNDRA_JUDGEMENT_LOG: "), std::string::npos);
}

TEST_F(SongLevelTest, ThePlayersKeysAndAudioOffsetAreTheOnesPlayedWith)
{
    // Left bound to Q alone, the ultimate to U; the music heard 50 ms late.
    settings.options.keys.of(KeyAction::left) = {GLFW_KEY_Q, 0};
    settings.options.keys.of(KeyAction::ultimate) = {GLFW_KEY_U, 0};
    settings.options.audio_offset_ms = 50;
    const std::string log = (scratch_dir() / "judgements.txt").string();
    setenv("ZYNDRA_JUDGEMENT_LOG", log.c_str(), 1);
    TestLevel& l = start("0,192,3000,1,0\n0,192,3500,1,0\n");
    unsetenv("ZYNDRA_JUDGEMENT_LOG");
    EXPECT_FLOAT_EQ(l.play.song_time, -50.f) << "the song starts that much behind its music";
    l.play.song_time = 3500.f - 1668.f;
    l.play.launch_due_beats();
    ASSERT_EQ(l.play.beat_circles.size(), 2u);
    l.play.song_time = 3000.f;
    l.on_key(GLFW_KEY_J, GLFW_PRESS, 0);
    l.on_key(GLFW_KEY_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ(l.play.beat_circles.size(), 2u) << "J and Left no longer press left";
    l.on_key(GLFW_KEY_Q, GLFW_PRESS, 0);
    EXPECT_EQ(l.play.beat_circles.size(), 1u) << "Q does";
    l.play.ult_charge = 100.f;
    l.on_key(GLFW_KEY_E, GLFW_PRESS, 0);
    EXPECT_EQ(l.play.ult_charge, 100.f) << "E is no longer the ultimate";
    l.on_key(GLFW_KEY_U, GLFW_PRESS, 0);
    EXPECT_EQ(l.play.ult_charge, 0.f);
    std::ifstream in(log);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, "3000.000 3000.000 0.000 perfect\n");

    // With the offset, the same moment of the music is a different song time: the step clock alone here
    // (the test's output gives no heard position), so the whole song is shifted by it.
    l.destroy();
    settings.options.audio_offset_ms = -120;
    TestLevel& early = start("0,192,3000,1,0\n");
    EXPECT_FLOAT_EQ(early.play.song_time, 120.f);
}

TEST_F(SongLevelTest, EachBeatsMomentAtTheRingIsLoggedWhenAsked)
{
    // "<moment on the monotonic clock, ms> <beat time, ms>": the moment the song time passed the beat,
    // within the step that passed it, counted back from the step's own moment (its lag behind now).
    const std::string log = (scratch_dir() / "rings.txt").string();
    setenv("ZYNDRA_RING_LOG", log.c_str(), 1);
    TestLevel& l = start("0,192,3000,1,0\n256,0,3050,1,0\n512,192,3100,1,0\n");
    unsetenv("ZYNDRA_RING_LOG");
    const auto monotonic_ms = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    l.step_lag_ms = 5.f;
    l.update(1000.f / 60.f); // starts the music
    l.play.song_time = 2990.f;
    struct Expected {
        double beat, earliest, latest;
    };
    std::vector<Expected> expected;
    while (l.play.song_time < 3150.f) {
        const size_t before = l.play.beat_index;
        const double start = monotonic_ms();
        l.update(1000.f / 60.f);
        const double end = monotonic_ms();
        for (size_t i = before; i < l.play.beat_index; ++i) {
            const double beat = l.play.beat_timeline->beats[i].time;
            const double passed_by = l.play.song_time - beat;
            expected.push_back({beat, start - 5.0 - passed_by, end - 5.0 - passed_by});
        }
    }
    ASSERT_EQ(expected.size(), 3u);
    std::ifstream in(log);
    for (const Expected& e : expected) {
        double moment = 0.0, beat = 0.0;
        ASSERT_TRUE(in >> moment >> beat);
        EXPECT_EQ(beat, e.beat);
        EXPECT_GE(moment, e.earliest - 0.001);
        EXPECT_LE(moment, e.latest + 0.001);
    }
    double extra = 0.0;
    EXPECT_FALSE(in >> extra) << "one line per beat";
    l.destroy();

    // Without the variable nothing is written.
    TestLevel& quiet = start("0,192,3000,1,0\n");
    EXPECT_FALSE(quiet.ring_log.is_open());
}

TEST_F(SongLevelTest, EachGradeSoundsItsOwnTone)
{
    // The three timing sounds sit in separate registers: a high chime, a mid tone, a low thud.
    struct Case {
        float error;
        float tone;
    };
    for (const Case c : {Case{0.f, 1046.5f}, Case{60.f, 659.3f}, Case{100.f, 99.f}}) {
        TestLevel& l = start("0,192,3000,1,0\n");
        l.play.song_time = 3000.f - 1668.f;
        l.play.launch_due_beats();
        std::vector<float> mix(44100 / 20 * 2);
        l.sound_bank.system->renderMix(mix.data(), 44100 / 20); // the music alone
        l.play.song_time = 3000.f + c.error;
        l.press_beat(1);
        l.sound_bank.system->renderMix(mix.data(), 44100 / 20);
        const float tones[] = {1046.5f, 659.3f, 99.f};
        float loudest = 0.f;
        double best = -1.0;
        for (const float tone : tones) {
            if (tone_energy(mix, tone) > best) {
                best = tone_energy(mix, tone);
                loudest = tone;
            }
        }
        EXPECT_EQ(loudest, c.tone) << "error " << c.error;
        l.destroy();
    }
}

TEST_F(SongLevelTest, EachJudgementLeavesItsMarkAtItsRingForHalfASecondOfSteps)
{
    // One circle per play, from one side: pressed at an error that grades it, or let go. Its word shows at
    // the ring on that side in its grade's colour, and nowhere else.
    constexpr float step = 1000.f / 60.f;
    struct Case {
        const char* place; // in the map
        int direction;
        vec2 toward;                // the side, from the ship
        std::optional<float> error; // none: let go
        JudgementMarks::Kind kind;
    };
    const Case cases[] = {
        {"0,192", 1, {-1.f, 0.f}, 10.f, JudgementMarks::Kind::perfect},
        {"256,0", 2, {0.f, -1.f}, -60.f, JudgementMarks::Kind::good},
        {"512,192", 3, {1.f, 0.f}, 100.f, JudgementMarks::Kind::bad},
        {"256,384", 4, {0.f, 1.f}, std::nullopt, JudgementMarks::Kind::miss},
    };
    // Pixels of the mark's own colour in a box around the point its side's circles are due at.
    const auto coloured_at_ring = [&](const TestLevel& l, vec2 toward, vec3 colour) {
        const vec2 at = l.play.player.position + toward * beat_mark_distance;
        const std::vector<unsigned char> frame = frame_rgb();
        const Rgb wanted{static_cast<int>(colour.x * 255.f), static_cast<int>(colour.y * 255.f),
                         static_cast<int>(colour.z * 255.f)};
        int n = 0;
        for (int y = static_cast<int>(at.y) - 20; y < static_cast<int>(at.y) + 20; ++y) {
            for (int x = static_cast<int>(at.x) - 60; x < static_cast<int>(at.x) + 60; ++x) {
                const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
                n += near_rgb({frame[i], frame[i + 1], frame[i + 2]}, wanted, 12) ? 1 : 0;
            }
        }
        return n;
    };
    for (const bool shown : {true, false}) {
        settings.options.judgement_marks = shown;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.place) + (shown ? ", marks on" : ", marks off"));
            TestLevel& l = start(std::string(c.place) + ",3000,1,0\n");
            l.play.song_time = 3000.f - 1668.f;
            l.play.launch_due_beats();
            if (c.error) {
                l.play.song_time = 3000.f + *c.error;
                l.press_beat(c.direction);
            } else {
                l.play.song_time = 3121.f;
                l.play.sweep_missed_beats();
            }
            ASSERT_TRUE(l.play.beat_circles.empty());
            for (int side = 1; side <= 4; ++side) {
                EXPECT_EQ(l.judgement_marks.on_side(side).has_value(), shown && side == c.direction) << side;
            }
            clear(0.f, 0.f, 0.f);
            l.draw();
            const int coloured = coloured_at_ring(l, c.toward, JudgementMarks::colour(c.kind));
            if (!shown) {
                EXPECT_EQ(coloured, 0) << "nothing drawn with the marks off";
                l.destroy();
                continue;
            }
            EXPECT_GT(coloured, 30) << JudgementMarks::word(c.kind);
            // Fading through its half second of steps, then gone.
            for (int i = 0; i < 29; ++i) {
                l.update(step);
            }
            ASSERT_TRUE(l.judgement_marks.on_side(c.direction));
            EXPECT_LT(JudgementMarks::opacity(*l.judgement_marks.on_side(c.direction)), 0.1f);
            l.update(step);
            l.update(step);
            EXPECT_FALSE(l.judgement_marks.on_side(c.direction));
            l.destroy();
        }
    }

    // The steps stop under the pause panel, and the mark waits with them.
    settings.options.judgement_marks = true;
    TestLevel& l = start("0,192,3000,1,0\n");
    l.play.song_time = 3000.f - 1668.f;
    l.play.launch_due_beats();
    l.play.song_time = 3000.f;
    l.press_beat(1);
    l.update(step);
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    for (int i = 0; i < 60; ++i) {
        l.update(step);
    }
    ASSERT_TRUE(l.judgement_marks.on_side(1));
    EXPECT_FLOAT_EQ(l.judgement_marks.on_side(1)->age_ms, step);
}

TEST_F(SongLevelTest, TheHitErrorMeterTicksEarlyHitsLeftLateHitsRightAndAveragesThem)
{
    settings.options.hit_error_meter = true;
    TestLevel& l = start("0,192,3000,1,0\n0,192,3500,1,0\n0,192,4000,1,0\n");
    l.play.song_time = 4000.f - 1668.f;
    l.play.launch_due_beats();
    const vec2 centre = HitErrorMeter::centre_under(l.play.player.position);
    const auto at = [&](float dx, float dy) {
        return pixel(static_cast<int>(std::lround(centre.x + dx)), static_cast<int>(std::lround(centre.y + dy)));
    };
    const auto is_white = [](const Rgb& p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };
    const Rgb good{102, 255, 102};
    // Below the bands' edge and inside a tick's height: only a tick is drawn there; above the centre line,
    // the marker.
    constexpr float tick_row = 6.f;
    constexpr float marker_row = -16.f;

    // The bar under the ship: its windows tint the scene where it runs, before any hit.
    clear(0.f, 0.f, 0.f);
    l.draw();
    const Rgb bar = at(100.f, 0.f);
    settings.options.hit_error_meter = false;
    clear(0.f, 0.f, 0.f);
    l.draw();
    EXPECT_FALSE(near_rgb(at(100.f, 0.f), bar, 10)) << "the bar under the ship";
    settings.options.hit_error_meter = true;

    // Late by 60 ms (good): its tick right of the centre, the marker over it.
    l.play.song_time = 3060.f;
    l.press_beat(1);
    const float late = l.hit_error_meter.offset_of(60.f);
    EXPECT_GT(late, 0.f);
    clear(0.f, 0.f, 0.f);
    l.draw();
    EXPECT_TRUE(near_rgb(at(late, tick_row), good, 12));
    EXPECT_FALSE(near_rgb(at(-late, tick_row), good, 12)) << "nothing on the early side";
    EXPECT_TRUE(is_white(at(late, marker_row)));

    // Early by 100 ms (bad): its tick left of the centre; the average of +60 and -100 is -20.
    l.play.song_time = 3400.f;
    l.press_beat(1);
    const float early = l.hit_error_meter.offset_of(-100.f);
    EXPECT_LT(early, 0.f);
    ASSERT_TRUE(l.hit_error_meter.average_error());
    EXPECT_FLOAT_EQ(*l.hit_error_meter.average_error(), -20.f);
    const float average = l.hit_error_meter.offset_of(-20.f);
    clear(0.f, 0.f, 0.f);
    l.draw();
    EXPECT_TRUE(near_rgb(at(early, tick_row), {255, 153, 38}, 12));
    EXPECT_TRUE(is_white(at(average, marker_row))) << "the marker moved with the hits";
    EXPECT_FALSE(is_white(at(late, marker_row)));

    // The ticks fade over their few seconds of steps; the average stays for the next hits.
    for (int i = 0; i < 181; ++i) {
        l.update(1000.f / 60.f);
    }
    EXPECT_TRUE(l.hit_error_meter.ticks().empty());
    EXPECT_TRUE(l.hit_error_meter.average_error());
}

TEST_F(SongLevelTest, FishFlyAlongTheirAimWhateverTheirRotation)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    spawn_fish({400.f, 300.f}, {-1.f, 0.f}, l.play.enemy_bullets);
    spawn_fish({400.f, 300.f}, {1.f, 0.f}, l.play.enemy_bullets);
    spawn_fish({400.f, 300.f}, {3.f, 4.f}, l.play.enemy_bullets);
    spawn_fish({400.f, 300.f}, {0.f, 0.f}, l.play.enemy_bullets);
    ASSERT_EQ(l.play.enemy_bullets.size(), 3u) << "a zero aim fires nothing";
    EXPECT_NEAR(l.play.enemy_bullets[0].rotation, 1.57f, 1e-5);
    EXPECT_NEAR(l.play.enemy_bullets[1].rotation, 1.57f, 1e-5);
    l.play.enemy_bullets[0].update(1000.f);
    l.play.enemy_bullets[2].update(1000.f);
    EXPECT_NEAR(l.play.enemy_bullets[0].position.x, 200.f, 1e-3);
    EXPECT_NEAR(l.play.enemy_bullets[2].position.x, 520.f, 1e-3);
    EXPECT_NEAR(l.play.enemy_bullets[2].position.y, 460.f, 1e-3);
}

TEST_F(SongLevelTest, ShotsThatReachTheShipHurtItAndDarkenTheMusic)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    for (int contact = 1; contact <= 20; ++contact) {
        // Two at once: one contact per update.
        spawn_fish(l.play.player.position, {0.f, 1.f}, l.play.enemy_bullets);
        spawn_fish(l.play.player.position, {0.f, 1.f}, l.play.enemy_bullets);
        l.update(0.f);
        EXPECT_EQ(l.play.enemy_bullets.size(), 1u) << contact;
        l.play.enemy_bullets.clear();
        EXPECT_FLOAT_EQ(l.play.player.get_health(), 10.f - 0.5f * static_cast<float>(contact));
        EXPECT_EQ(l.vibration_time_left, 500.f) << "a rumble is asked for on every hit";
        EXPECT_EQ(l.play.particle_emitters.size(), static_cast<size_t>(contact)) << "a burst where the shot hit";
        bool bypass = true;
        l.sound_bank.dsp_distortion->getBypass(&bypass);
        EXPECT_EQ(bypass, contact < 10) << "the music darkens from half health down, contact " << contact;
        if (contact == 10) {
            float prewet = 0.f, postwet = 0.f, dry = 0.f;
            l.sound_bank.dsp_reverb->getWetDryMix(&prewet, &postwet, &dry);
            EXPECT_FLOAT_EQ(dry, 0.5f);
        }
        EXPECT_EQ(l.play.state, contact < 20 ? PlayResult::running : PlayResult::lost) << contact;
    }
    EXPECT_FALSE(l.play.player.active);
    EXPECT_FLOAT_EQ(l.health_bar.scale.x, 0.f);
}

TEST_F(SongLevelTest, ShotsKillEnemiesBeforeStructuresAndFiveHitsBringAStructureDown)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    const auto shoot_at = [&](vec2 where) {
        spawn_bullet(where, 1.57f, {0.5f, 0.5f}, 10.f, 0.f, ArenaPicture::strong_shot, l.play.player_bullets);
    };
    const vec2 spot{300.f, 500.f};
    spawn_little_enemy(spot, l.play.little_enemies);
    spawn_structure(2, &l.play.boss, spot, l.play.structures);
    l.play.combo = 4;
    shoot_at(spot);
    l.update(0.f);
    EXPECT_TRUE(l.play.little_enemies.empty());
    EXPECT_EQ(l.play.structures.front()->hit_points, 5) << "the enemy took the bullet";
    EXPECT_EQ(run.score, 400);
    EXPECT_FLOAT_EQ(l.play.ult_charge, 2.f);
    EXPECT_EQ(l.play.particle_emitters.size(), 1u) << "a burst where the enemy was";

    for (int i = 0; i < 4; ++i) {
        shoot_at(spot);
    }
    l.update(0.f);
    ASSERT_EQ(l.play.structures.size(), 1u);
    EXPECT_EQ(l.play.structures.front()->hit_points, 1) << "four hits leave it standing";
    shoot_at(spot);
    l.update(0.f);
    EXPECT_TRUE(l.play.structures.empty());
    EXPECT_TRUE(l.play.player_bullets.empty());
    EXPECT_EQ(run.score, 400) << "structures give no score";

    // The burst is deleted once its particles are gone.
    for (int i = 0; i < 60 && !l.play.particle_emitters.empty(); ++i) {
        l.update(16.f);
    }
    EXPECT_TRUE(l.play.particle_emitters.empty());
}

TEST_F(SongLevelTest, ComboChargeAndTheMissSweep)
{
    TestLevel& l = start("0,192,2000,1,0\n256,0,2500,1,0\n512,192,3000,1,0\n256,384,3500,1,0\n");
    l.play.song_time = 2000.f;
    l.play.launch_due_beats();
    ASSERT_EQ(l.play.beat_circles.size(), 4u);
    l.press_beat(1);
    l.play.song_time = 2500.f;
    l.press_beat(2);
    l.play.song_time = 3000.f;
    l.press_beat(3);
    EXPECT_EQ(l.play.combo, 3);
    EXPECT_FLOAT_EQ(l.play.ult_charge, 3.f);
    // The last circle is never pressed: 120 ms late it stays, past that it is swept and the combo goes.
    l.play.song_time = 3620.f;
    l.play.sweep_missed_beats();
    EXPECT_EQ(l.play.beat_circles.size(), 1u);
    l.play.song_time = 3620.5f;
    l.play.sweep_missed_beats();
    EXPECT_TRUE(l.play.beat_circles.empty());
    EXPECT_EQ(l.play.combo, 0);
    EXPECT_FLOAT_EQ(l.play.ult_charge, 3.f);
}

TEST_F(SongLevelTest, BeatingTheBossWinsWithTheComboBonus)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    l.play.combo = 7;
    l.play.boss.add_health(-(l.play.boss.get_health() - 5.f));
    // Two shots on the boss: one hit per update.
    for (int i = 0; i < 2; ++i) {
        PlayerBullet bullet(ArenaPicture::strong_shot);
        ASSERT_TRUE(bullet.init(10.f, 0.f));
        bullet.set_position(l.play.boss.position + vec2{0.f, 80.f});
        l.play.player_bullets.push_back(std::move(bullet));
    }
    l.update(16.f);
    EXPECT_EQ(l.play.state, PlayResult::won);
    EXPECT_EQ(run.score, 7000);
    EXPECT_EQ(l.play.player_bullets.size(), 1u);
    EXPECT_FLOAT_EQ(l.play.ult_charge, 3.f);
    const float frozen = l.play.song_time;
    l.update(16.f);
    EXPECT_EQ(l.play.song_time, frozen) << "a finished level is frozen";
}

TEST_F(SongLevelTest, TheSongRunningOutIsALoss)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    l.play.song_time = 19990.f;
    l.update(10.f);
    EXPECT_EQ(l.play.state, PlayResult::running) << "equal to the length is not over yet";
    l.update(0.5f);
    EXPECT_EQ(l.play.state, PlayResult::lost);
}

TEST_F(SongLevelTest, TheMusicPlaysOnceAndTheClockRunsOnToTheSongsLength)
{
    // The length is rounded down to the millisecond and the clock starts a step late, so the music can
    // end a moment before the clock reaches the length: it is not started again.
    TestLevel& l = start("256,192,15000,1,0\n");
    std::vector<float> mix(44100 * 2);
    for (int second = 0; second < 21; ++second) {
        l.sound_bank.system->renderMix(mix.data(), 44100);
    }
    l.sound_bank.update();
    ASSERT_FALSE(l.sound_bank.is_playing(l.sound_bank.get_music_channel())) << "the music has played out";
    l.play.song_time = 19980.f;
    l.update(1000.f / 60.f);
    EXPECT_FALSE(l.sound_bank.is_playing(l.sound_bank.get_music_channel())) << "started again";
    EXPECT_NEAR(l.play.song_time, 19980.f + 1000.f / 60.f, 1e-3);
    l.update(1000.f / 60.f);
    EXPECT_EQ(l.play.state, PlayResult::lost) << "the clock went on past the length";
}

TEST_F(SongLevelTest, SteeringFollowsTheKeysHeldNow)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> keys; // key, action, in order
        float step_x;                          // where the ship then moves each step
    };
    const Case cases[] = {
        {"A and D together, then A let go",
         {{GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_D, GLFW_PRESS}, {GLFW_KEY_A, GLFW_RELEASE}},
         10.f},
        {"A held through a reset, then let go",
         {{GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_R, GLFW_RELEASE}, {GLFW_KEY_A, GLFW_RELEASE}},
         0.f},
        {"D held through a reset steers on", {{GLFW_KEY_D, GLFW_PRESS}, {GLFW_KEY_R, GLFW_RELEASE}}, 10.f},
        {"a release whose press came in an earlier screen", {{GLFW_KEY_D, GLFW_RELEASE}}, 0.f},
        {"the same key pressed twice, let go once",
         {{GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_A, GLFW_RELEASE}},
         0.f},
        // Rebound below: S and F steer left (either of them), G right; A and D are free.
        {"a steering key bound by the player", {{GLFW_KEY_S, GLFW_PRESS}}, -10.f},
        {"a steering key's second key, the first let go",
         {{GLFW_KEY_S, GLFW_PRESS}, {GLFW_KEY_F, GLFW_PRESS}, {GLFW_KEY_S, GLFW_RELEASE}},
         -10.f},
        {"both let go", {{GLFW_KEY_S, GLFW_PRESS}, {GLFW_KEY_S, GLFW_RELEASE}}, 0.f},
        {"A and D unbound", {{GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_G, GLFW_PRESS}, {GLFW_KEY_D, GLFW_PRESS}}, 10.f},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "a steering key bound by the player") {
            settings.options.keys.of(KeyAction::steer_left) = {GLFW_KEY_S, GLFW_KEY_F};
            settings.options.keys.of(KeyAction::steer_right) = {GLFW_KEY_G, 0};
        }
        TestLevel& l = start("256,192,15000,1,0\n");
        for (const auto& [key, action] : c.keys) {
            l.on_key(key, action, 0);
        }
        const float before = l.play.player.position.x;
        l.update(1000.f / 60.f);
        EXPECT_NEAR(l.play.player.position.x - before, c.step_x, 1e-3) << c.what;
        l.destroy();
    }
}

TEST_F(SongLevelTest, PausedOrCountingInOnlyThePanelsKeysActAndAHeldKeyRepeatsOnlyItsMoves)
{
    struct Key {
        int key;
        int action;
        int mods = 0;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys; // after Escape paused the song
        bool paused;
        PauseChoice chosen;
    };
    const Case cases[] = {
        {"Escape held: its repeats neither resume nor pause again",
         {{GLFW_KEY_ESCAPE, GLFW_REPEAT}, {GLFW_KEY_ESCAPE, GLFW_REPEAT}, {GLFW_KEY_ESCAPE, GLFW_RELEASE}},
         true,
         PauseChoice::resume},
        {"Down held: a row a repeat",
         {{GLFW_KEY_DOWN, GLFW_PRESS}, {GLFW_KEY_DOWN, GLFW_REPEAT}, {GLFW_KEY_DOWN, GLFW_RELEASE}},
         true,
         PauseChoice::quit},
        {"Enter held from before the pause chooses nothing",
         {{GLFW_KEY_ENTER, GLFW_REPEAT}, {GLFW_KEY_ENTER, GLFW_RELEASE}},
         true,
         PauseChoice::resume},
        {"R let go", {{GLFW_KEY_R, GLFW_RELEASE}}, true, PauseChoice::resume},
        {"Shift+period let go twice, and Shift+comma",
         {{GLFW_KEY_PERIOD, GLFW_RELEASE, GLFW_MOD_SHIFT},
          {GLFW_KEY_PERIOD, GLFW_RELEASE, GLFW_MOD_SHIFT},
          {GLFW_KEY_COMMA, GLFW_RELEASE, GLFW_MOD_SHIFT}},
         true,
         PauseChoice::resume},
        {"Escape pressed again and held into the count-in",
         {{GLFW_KEY_ESCAPE, GLFW_PRESS}, {GLFW_KEY_ESCAPE, GLFW_REPEAT}},
         false,
         PauseChoice::resume},
        {"R and Shift+period let go counting in",
         {{GLFW_KEY_ESCAPE, GLFW_PRESS}, {GLFW_KEY_R, GLFW_RELEASE}, {GLFW_KEY_PERIOD, GLFW_RELEASE, GLFW_MOD_SHIFT}},
         false,
         PauseChoice::resume},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLevel& l = start("256,192,15000,1,0\n");
        l.update(1000.f / 60.f);
        l.play.player.position = {100.f, 100.f};
        l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
        ASSERT_TRUE(l.paused);
        for (const Key& k : c.keys) {
            l.on_key(k.key, k.action, k.mods);
        }
        EXPECT_EQ(l.paused, c.paused);
        EXPECT_EQ(l.count_in_left_ms > 0.f, !c.paused) << "counting in once resumed";
        EXPECT_EQ(l.pause_panel.choice(), c.chosen);
        EXPECT_EQ(l.play.player.position.x, 100.f) << "not reset";
        EXPECT_EQ(l.play.time_scale, 1.f);
        EXPECT_EQ(l.done, 0);
        l.destroy();
    }
}

TEST_F(SongLevelTest, AfterAPauseTheShipSteersAsTheKeysAreHeldWhenTheSongGoesOn)
{
    using Keys = std::vector<std::pair<int, int>>; // key, action
    struct Case {
        const char* what;
        Keys before; // while the song runs
        Keys paused; // on the panel
        Keys counting_in;
        float step_x; // where the ship moves in the first step after the count
    };
    const Case cases[] = {
        {"pressed on the panel", {}, {{GLFW_KEY_D, GLFW_PRESS}}, {}, 10.f},
        {"pressed counting in", {}, {}, {{GLFW_KEY_D, GLFW_PRESS}}, 10.f},
        {"held from before the pause", {{GLFW_KEY_D, GLFW_PRESS}}, {}, {}, 10.f},
        {"let go on the panel", {{GLFW_KEY_A, GLFW_PRESS}}, {{GLFW_KEY_A, GLFW_RELEASE}}, {}, 0.f},
        {"let go counting in and the other pressed",
         {{GLFW_KEY_A, GLFW_PRESS}},
         {},
         {{GLFW_KEY_A, GLFW_RELEASE}, {GLFW_KEY_D, GLFW_PRESS}},
         10.f},
        {"pressed and let go on the panel", {}, {{GLFW_KEY_A, GLFW_PRESS}, {GLFW_KEY_A, GLFW_RELEASE}}, {}, 0.f},
    };
    constexpr float step = 1000.f / 60.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLevel& l = start("256,192,15000,1,0\n");
        l.update(step);
        const auto press = [&](const Keys& keys) {
            for (const auto& [key, action] : keys) {
                l.on_key(key, action, 0);
            }
        };
        press(c.before);
        l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
        press(c.paused);
        l.update(step);
        l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
        press(c.counting_in);
        for (int i = 0; i < 120 && l.count_in_left_ms > 0.f; ++i) {
            l.update(step);
        }
        ASSERT_EQ(l.count_in_left_ms, 0.f);
        const float before = l.play.player.position.x;
        const uint32_t next_step = l.played_steps;
        l.update(step);
        EXPECT_NEAR(l.play.player.position.x - before, c.step_x, 1e-3);
        // The replay has the steering as an input before that step, as a watched replay delivers it.
        const auto steering = std::find_if(l.recorded_inputs.rbegin(), l.recorded_inputs.rend(),
                                           [](const ReplayInput& in) { return in.action == ReplayAction::steer; });
        const float recorded = steering != l.recorded_inputs.rend() ? steering->value : 0.f;
        EXPECT_EQ(recorded, c.step_x / 10.f);
        if (steering != l.recorded_inputs.rend()) {
            EXPECT_LE(steering->step, next_step);
        }
        l.destroy();
    }
}

TEST_F(SongLevelTest, AResetShowsTheHealthItLeaves)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    l.play.player.add_health(-3.f);
    l.health_bar.set_fraction(l.play.player.get_health() / l.play.max_health);
    l.on_key(GLFW_KEY_R, GLFW_RELEASE, 0);
    HealthBar expected;
    expected.set_fraction(l.play.player.get_health() / l.play.max_health);
    EXPECT_EQ(l.health_bar.scale.x, expected.scale.x);
    EXPECT_EQ(l.health_bar.scale.y, expected.scale.y);
}

TEST_F(SongLevelTest, KeysForTheUltimateResetTimeScaleAndLeaving)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    l.play.ult_charge = 99.5f;
    l.on_key(GLFW_KEY_SPACE, GLFW_PRESS, 0);
    EXPECT_TRUE(l.play.player_bullets.empty());
    l.play.ult_charge = 100.f;
    l.on_key(GLFW_KEY_E, GLFW_PRESS, 0);
    ASSERT_EQ(l.play.player_bullets.size(), 7u);
    EXPECT_EQ(l.play.ult_charge, 0.f);
    EXPECT_NEAR(l.play.player_bullets.front().rotation, 0.785f, 1e-4);
    EXPECT_NEAR(l.play.player_bullets.back().rotation, 0.785f + 6.f * 1.57f / 7.f, 1e-4);

    for (int i = 0; i < 3; ++i) {
        l.on_key(GLFW_KEY_PERIOD, GLFW_RELEASE, GLFW_MOD_SHIFT);
    }
    l.on_key(GLFW_KEY_PERIOD, GLFW_RELEASE, 0);
    EXPECT_NEAR(l.play.time_scale, 1.3f, 1e-5);
    for (int i = 0; i < 20; ++i) {
        l.on_key(GLFW_KEY_COMMA, GLFW_RELEASE, GLFW_MOD_SHIFT);
    }
    EXPECT_EQ(l.play.time_scale, 0.f);

    l.play.player.position = {100.f, 100.f};
    l.on_key(GLFW_KEY_R, GLFW_RELEASE, 0);
    EXPECT_EQ(l.play.player.position.x, 600.f);
    EXPECT_EQ(l.play.player.get_health(), 0.f);
    EXPECT_TRUE(l.play.player_bullets.empty());
    EXPECT_EQ(l.play.time_scale, 1.f);

    EXPECT_EQ(l.done, 0);
    l.on_key(GLFW_KEY_H, GLFW_PRESS, 0);
    EXPECT_EQ(l.done, 1);
    EXPECT_EQ(run.score, 250);
}

TEST_F(SongLevelTest, TimeScaleZeroFreezesShotsAndCirclesButNotTheClock)
{
    TestLevel& l = start("0,192,3000,1,0\n");
    l.play.song_time = 2000.f;
    l.play.launch_due_beats();
    spawn_bullet({800.f, 700.f}, 1.57f, {0.5f, 0.5f}, 10.f, 1500.f, ArenaPicture::strong_shot, l.play.player_bullets);
    const vec2 shot = l.play.player_bullets.front().position;
    const vec2 circle = l.play.beat_circles.front().offset;
    l.play.time_scale = 0.f;
    l.update(100.f);
    EXPECT_EQ(l.play.song_time, 2100.f);
    EXPECT_EQ(l.play.player_bullets.front().position.y, shot.y);
    EXPECT_EQ(l.play.beat_circles.front().offset.x, circle.x);
    l.play.time_scale = 1.f;
    l.update(100.f);
    EXPECT_NEAR(l.play.player_bullets.front().position.y, shot.y - 150.f, 0.1f);
    EXPECT_NEAR(l.play.beat_circles.front().offset.x, circle.x + 100.f * 500.f / 1668.f, 0.01f);
}

TEST_F(SongLevelTest, PTogglesTheHitboxesOverTheScene)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    settings.show_hitboxes = false;
    const BoundingBox boss_box = l.play.boss.get_bounding_box();
    const int x = static_cast<int>((boss_box.min_x + boss_box.max_x) / 2.f);
    const int y = static_cast<int>(l.play.boss.position.y + 80.f * 0.75f);
    l.draw();
    const Rgb without = pixel(x, y);
    l.on_key(GLFW_KEY_P, GLFW_PRESS, 0);
    l.on_key(GLFW_KEY_P, GLFW_REPEAT, 0);
    EXPECT_TRUE(settings.show_hitboxes) << "a held key does not toggle again";
    l.draw();
    const Rgb with = pixel(x, y);
    EXPECT_GT(with[0] - with[2], without[0] - without[2]) << "the boss's hitbox tints its body red";
    l.on_key(GLFW_KEY_P, GLFW_PRESS, 0);
    EXPECT_FALSE(settings.show_hitboxes);
}

TEST_F(SongLevelTest, TheHudAndTheResultOverlayAreDrawn)
{
    run.score = 1234;
    EXPECT_EQ(run.format_score(), "000001234");
    run.score = 1234567890;
    EXPECT_EQ(run.format_score(), "1234567890");
    run.score = 0;

    TestLevel& l = start("256,192,15000,1,0\n");
    const auto hud_pixels = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y += 2) {
            for (int x = x0; x < x1; x += 2) {
                const Rgb p = pixel(x, y);
                n += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
            }
        }
        return n;
    };
    l.draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_GT(hud_pixels(1300, 850, 1600, 895), 20) << "the score at the bottom right";
    EXPECT_EQ(hud_pixels(600, 420, 1000, 560), 0) << "no overlay while running";
    l.play.state = PlayResult::won;
    l.draw();
    EXPECT_GT(hud_pixels(600, 420, 1000, 560), 50) << "the result overlay";
    const int scene_alone = hud_pixels(500, 580, 1100, 700);

    // A song of a run has no results screen after it: its figures are on the overlay, under the result.
    {
        StdCapture out(STDOUT_FILENO);
        l.update(1000.f / 60.f);
    }
    ASSERT_TRUE(l.end_results);
    clear(1.f, 0.f, 1.f);
    l.draw();
    EXPECT_GT(hud_pixels(500, 580, 1100, 700), scene_alone + 100) << "the counts, accuracy and errors";
    EXPECT_FALSE(near_rgb(pixel(800, 800), {255, 0, 255}, 40)) << "the errors' chart";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SongLevelTest, ThePausePanelIsTitledOnABackingAndTheQuickRetrysHoldIsShownAsItFills)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    const float step = 1000.f / 60.f;
    l.update(step);
    const vec2 screen{1600.f, 900.f};
    const auto count = [&](int x0, int y0, int x1, int y1, auto is) {
        int n = 0;
        for (int y = y0; y < y1; y += 2) {
            for (int x = x0; x < x1; x += 2) {
                n += is(pixel(x, y)) ? 1 : 0;
            }
        }
        return n;
    };
    const auto is_cyan = [](const Rgb& p) { return p[0] < 140 && p[1] > 170 && p[2] > 190; };
    const auto is_light = [](const Rgb& p) { return p[0] > 60 && p[1] > 150 && p[2] > 170; };

    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    ASSERT_TRUE(l.paused);
    clear(1.f, 1.f, 1.f);
    l.draw();
    const BoundingBox box = PausePanel::box(screen);
    const auto at = [&](float x, float y) { return pixel(static_cast<int>(x), static_cast<int>(y)); };
    // A dark backing inside the frame, even over a white scene; the frame's edge itself cyan.
    const Rgb inside = at(box.min_x + 12.f, box.max_y - 12.f);
    EXPECT_TRUE(inside[0] < 40 && inside[1] < 40 && inside[2] < 70)
        << int(inside[0]) << " " << int(inside[1]) << " " << int(inside[2]);
    EXPECT_TRUE(is_cyan(at(box.min_x + 1.f, (box.min_y + box.max_y) / 2.f)));
    EXPECT_TRUE(is_cyan(at((box.min_x + box.max_x) / 2.f, box.min_y + 1.f)));
    // The title above the rows.
    const vec2 title = PausePanel::title_centre(screen);
    EXPECT_GT(count(static_cast<int>(title.x) - 120, static_cast<int>(title.y) - 30, static_cast<int>(title.x) + 120,
                    static_cast<int>(title.y) + 30, is_light),
              30)
        << "\"Paused\" over the panel";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    l.on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    ASSERT_FALSE(l.paused);
    for (int i = 0; i < 80 && l.count_in_left_ms > 0.f; ++i) {
        l.update(step);
    }

    // Held, the quick retry's bar fills from the left, under the boss's health; let go, it is gone.
    const int bar_top = 44;
    const auto bar_filled = [&] { return count(640, bar_top, 960, bar_top + 10, is_cyan); };
    clear(0.f, 0.f, 0.f);
    l.draw();
    EXPECT_EQ(bar_filled(), 0) << "no bar while the key is up";
    l.on_key(GLFW_KEY_GRAVE_ACCENT, GLFW_PRESS, 0);
    for (int i = 0; i < 10; ++i) {
        l.update(step);
    }
    clear(0.f, 0.f, 0.f);
    l.draw();
    // A third of the half second: the bar's first third filled, its second half not.
    EXPECT_GT(count(650, bar_top, 740, bar_top + 10, is_cyan), 60);
    EXPECT_EQ(count(820, bar_top, 960, bar_top + 10, is_cyan), 0);
    l.on_key(GLFW_KEY_GRAVE_ACCENT, GLFW_RELEASE, 0);
    l.update(step);
    clear(0.f, 0.f, 0.f);
    l.draw();
    EXPECT_EQ(bar_filled(), 0) << "let go, the hold starts again from nothing";
    EXPECT_EQ(l.done, 0);
}

TEST_F(SongLevelTest, ALevelThatCannotLoadSaysWhyAndWaitsForSpace)
{
    const std::string beatmap = (scratch_dir() / "broken.osu").string();
    std::ofstream(beatmap) << osu_file("1,2,x,1,0\n");
    level = std::make_unique<TestLevel>(game_context(), test_song(music, beatmap));
    StdCapture err(STDERR_FILENO);
    EXPECT_FALSE(level->init());
    EXPECT_NE(err.finish().find(beatmap + ": line 11: no number"), std::string::npos);
    level->update(16.f);
    level->draw();
    level->on_key(GLFW_KEY_J, GLFW_PRESS, 0);
    EXPECT_EQ(level->done, 0);
    level->on_key(GLFW_KEY_SPACE, GLFW_PRESS, 0);
    EXPECT_EQ(level->done, 1);

    // Missing music: the bank's message, then the level's.
    level = std::make_unique<TestLevel>(game_context(), test_song(scratch_dir() / "absent.wav", beatmap));
    std::ofstream(beatmap) << osu_file("256,192,15000,1,0\n");
    StdCapture out(STDOUT_FILENO);
    EXPECT_FALSE(level->init());
    const std::string said = out.finish();
    EXPECT_NE(said.find("FMOD error! (3) creating sound FMOD failure\nDID NOT LOAD FMOD\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("FMOD loaded sounds and music"), std::string::npos);
    EXPECT_FALSE(level->load_error.empty());
}

} // namespace

namespace {

TEST_F(SongLevelTest, AWatchedReplayPlaysItselfMarkedAsOnePausesLeavesAndKeepsNothing)
{
    // A play: the first circle pressed with the key, the second with the pad, the third let go; then quit.
    const std::string map = "256,192,1000,1,0\n0,192,1500,1,0\n512,192,2000,1,0\n256,0,2500,1,0\n";
    constexpr float step = 1000.f / 60.f;
    Song song = test_song(music, (scratch_dir() / "map.osu").string());
    std::ofstream(song.beatmap_path()) << osu_file(map);
    song.boss_health_rate = 1000.f; // a boss that outlasts the play
    level = std::make_unique<TestLevel>(game_context(), song);
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level->init());
    }
    TestLevel& played = *level;
    run.name = "INES"; // typed at the end of a run before
    // Steps until that song time, the level's end, or a minute of steps.
    const auto run_to = [step](TestLevel& l, float song_ms) {
        for (int i = 0; i < 3600 && l.play.song_time < song_ms && !l.is_done() && l.play.state == PlayResult::running;
             ++i) {
            l.update(step);
        }
    };
    // The side each circle comes from, and the key that takes it.
    const auto side_of = [](TestLevel& l, float beat) {
        for (const BeatCircle& circle : l.play.beat_circles) {
            if (circle.get_hit_time() == beat) {
                return circle.get_direction();
            }
        }
        return 0;
    };
    const KeyAction actions[] = {KeyAction::left, KeyAction::up, KeyAction::right, KeyAction::down};
    run_to(played, 1003.f);
    const int first_key = settings.options.keys.of(actions[side_of(played, 1000.f) - 1])[0];
    played.on_timed_key(first_key, GLFW_PRESS, 0, 5.f);
    played.on_timed_key(first_key, GLFW_RELEASE, 0, 0.f);
    run_to(played, 1520.f);
    played.press_beat(side_of(played, 1500.f));
    run_to(played, 2700.f);
    played.choose(PauseChoice::quit);
    ASSERT_NE(played.kept_replay, nullptr);
    const std::shared_ptr<const Replay> replay = played.kept_replay;
    EXPECT_EQ(replay->result, PlayResult::quit);
    EXPECT_EQ(replay->player_name, "") << "the name typed at the last run's end is not this player's";
    EXPECT_EQ(replay->perfect + replay->good + replay->bad, 2);
    EXPECT_EQ(replay->miss, 2);
    level->destroy();
    level.reset();

    // Watched: the replay's inputs play it, the player's keys play nothing.
    level = std::make_unique<TestLevel>(game_context(), song, PlayOutcomeSlot{}, replay);
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level->init());
    }
    TestLevel& watched = *level;
    EXPECT_TRUE(watched.watching());
    run_to(watched, 1200.f);
    const int next_key = settings.options.keys.of(actions[side_of(watched, 1500.f) - 1])[0];
    watched.on_timed_key(next_key, GLFW_PRESS, 0, 0.f);
    EXPECT_EQ(watched.play.record.presses.size(), 1u) << "the replay's press, and not the key's";

    // Marked at the top left as a replay, in its own colour.
    const auto marked_pixels = [&] {
        clear(0.f, 0.f, 0.f);
        watched.draw();
        int count = 0;
        for (int y = 45; y < 90; y += 2) {
            for (int x = 15; x < 200; x += 2) {
                count += near_rgb(pixel(x, y), Rgb{255, 89, 89}, 40) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(marked_pixels(), 20);

    // Space pauses: the steps stand still, and go on after the count back in.
    watched.on_timed_key(GLFW_KEY_SPACE, GLFW_PRESS, 0, 0.f);
    ASSERT_TRUE(watched.paused);
    // Its pause has no panel: the cursor and a click where Retry would be choose nothing.
    const size_t queued = flow.size();
    watched.on_mouse_move(800.0, 450.0);
    watched.on_mouse_click({800.f, 450.f});
    EXPECT_TRUE(watched.paused);
    EXPECT_EQ(watched.done, 0);
    EXPECT_EQ(flow.size(), queued) << "no play queued";
    const float paused_at = watched.play.song_time;
    for (int i = 0; i < 30; ++i) {
        watched.update(step);
    }
    EXPECT_EQ(watched.play.song_time, paused_at);
    watched.on_timed_key(GLFW_KEY_SPACE, GLFW_PRESS, 0, 0.f);
    EXPECT_FALSE(watched.paused);
    run_to(watched, 1e9f);
    // At its end it hands over, having played as the play did and kept nothing.
    EXPECT_EQ(watched.done, 1);
    EXPECT_EQ(watched.play.record.presses.size(), 2u);
    EXPECT_EQ(watched.play.record.missed_beats_ms.size(), 2u);
    EXPECT_EQ(watched.play.score, replay->score);
    EXPECT_EQ(watched.kept_replay, nullptr);
    EXPECT_EQ(run.score, replay->score) << "only the play counted in the run's score";
    EXPECT_FALSE(std::filesystem::exists(scratch_dir() / "replays"));

    // A stall that left the steps a second behind the music heard (the silent output, whose music moves in
    // real time): the missed steps are run at once, and the replay still plays as the play did.
    level->destroy();
    FMOD::setManualRendering(false);
    level = std::make_unique<TestLevel>(game_context(), song, PlayOutcomeSlot{}, replay);
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level->init());
    }
    for (int i = 0; i < 5; ++i) {
        level->update(step);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    level->update(step);
    EXPECT_GT(level->played_steps, 50u);
    EXPECT_GT(level->play.song_time, 800.f);
    run_to(*level, 1e9f);
    EXPECT_EQ(level->play.record.presses.size(), 2u);
    EXPECT_EQ(level->play.record.missed_beats_ms.size(), 2u);
    EXPECT_EQ(level->play.score, replay->score);

    // Escape leaves a replay at once.
    level->destroy();
    level = std::make_unique<TestLevel>(game_context(), song, PlayOutcomeSlot{}, replay);
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level->init());
    }
    level->update(step);
    level->on_timed_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0, 0.f);
    EXPECT_EQ(level->done, 1);
}

} // namespace

namespace {

TEST_F(SongLevelTest, APractisedSongSaysSoAtTheTopRight)
{
    TestLevel& l = start("256,192,15000,1,0\n");
    l.update(1000.f / 60.f);
    const auto top_right = [&] {
        std::vector<Rgb> pixels;
        for (int y = 20; y < 64; y += 2) {
            for (int x = 1100; x < 1590; x += 2) {
                pixels.push_back(pixel(x, y));
            }
        }
        return pixels;
    };
    clear(0.f, 0.f, 0.f);
    l.draw();
    const std::vector<Rgb> as_it_is = top_right();
    l.play.practice = Practice{150, SongSection{0, 10000}, true};
    clear(0.f, 0.f, 0.f);
    l.draw();
    const std::vector<Rgb> practised = top_right();
    int changed = 0;
    for (size_t i = 0; i < as_it_is.size(); ++i) {
        changed += as_it_is[i] != practised[i] ? 1 : 0;
    }
    EXPECT_GT(changed, 150) << "\"PRACTICE 1.50x, 0:00-0:10, no-fail\"";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
