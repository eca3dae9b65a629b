/*
 * Feeds button, stick and trigger changes through SDL's virtual controller and checks what a song
 * level makes of them. A test changes the pad, calls poll_gamepad with a time in ms, then reads
 * the level's state; rumble travels the other way, through a callback that appends to a shared
 * list. The virtual pad exists as soon as the fixture does but counts as connected only after
 * plug_in, so a test that skips that call sees no pad. Song time is set by hand, so presses land
 * at known distances from their beats.
 */
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "platform/pad/gamepad.h"
#include "support/gl_test.h"
#include "support/std_capture.h"
#include "support/test_song.h"
#include "support/tone_file.h"
#include "support/virtual_pad.h"

namespace {

using PadLevel = SongLevel;

// Kept outside the fixture because the callback is a plain function with no fixture to reach. It
// outlives each test, so SetUp empties it.
std::vector<std::pair<Uint16, Uint16>> rumbles;

int record_rumble(void*, Uint16 low, Uint16 high)
{
    rumbles.emplace_back(low, high);
    // Zero is what SDL takes as success from a rumble callback.
    return 0;
}

// A real level read through the pad layer, with SDL's virtual game controller as the pad.
class GamepadTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Set before the level opens its sound, so that the music advances only when asked and not
        // in real time.
        FMOD::setManualRendering(true);
        rumbles.clear();
        ASSERT_TRUE(gamepad_start());
        const std::string music = (scratch_dir() / "song.wav").string();
        write_tone(music, ToneFormat::wav, 220.f, 20.f, 1, 0.2f);
        // Four circles due together at 3 s, one from each side.
        const std::string map = (scratch_dir() / "map.osu").string();
        // The temporary stream closes at the end of this statement, so the whole map is on disk
        // before the level reads it.
        std::ofstream(map) << "osu file format v14\n\n[Metadata]\nTitle:Pad\nArtist:Zyndra\n\n[HitObjects]\n"
                              "0,192,3000,1,0\n256,0,3000,1,0\n512,192,3000,1,0\n256,384,3000,1,0\n";
        song = test_song(music, map);
        start_level();
    }
    // A new level on the song, as the next one starts.
    void start_level()
    {
        if (level != nullptr) {
            // The old level is destroyed first because make_unique builds the new one before the
            // assignment deletes the old. On SetUp's call the pointer is still null.
            level->destroy();
        }
        level = std::make_unique<PadLevel>(game_context(), song);
        StdCapture quiet(STDOUT_FILENO);
        ASSERT_TRUE(level->init());
    }
    void TearDown() override
    {
        level->destroy();
        level.reset();
        // Ended by hand so that the virtual pad goes while the pad layer is still running; left to
        // the fixture's destructor, it would go after gamepad_stop.
        pad.reset();
        gamepad_stop();
        // The setting is global and would otherwise carry over into the next test.
        FMOD::setManualRendering(false);
        GlTest::TearDown();
    }

    void plug_in() { ASSERT_TRUE(pad->plug_in(record_rumble)) << SDL_GetError(); }
    void hold(SDL_GameControllerButton button, bool down) { pad->hold(button, down); }
    void axis(SDL_GameControllerAxis which, Sint16 value) { pad->axis(which, value); }
    // Circles of all four sides in flight, due now.
    void circles_due()
    {
        // A circle's flight takes 1668 ms, so at 1332 ms all four start their whole way in. The
        // jump to 3000 then makes a press exactly on time, with an error of 0.
        level->play.song_time = 3000.f - 1668.f;
        level->play.launch_due_beats();
        level->play.song_time = 3000.f;
        ASSERT_EQ(level->play.beat_circles.size(), 4u);
    }
    std::vector<int> sides_left()
    {
        std::vector<int> sides;
        for (const BeatCircle& c : level->play.beat_circles) {
            sides.push_back(c.get_direction());
        }
        return sides;
    }

    Song song;
    std::unique_ptr<PadLevel> level;
    std::optional<VirtualPad> pad{std::in_place};
};

TEST_F(GamepadTest, WithoutAPadNothingHappens)
{
    XINPUT_STATE state;
    EXPECT_EQ(XInputGetState(0, &state), pad_not_connected);
    // Had the timer run, the 16 ms poll would leave 84.
    level->vibration_time_left = 100.f;
    level->poll_gamepad(16.f);
    EXPECT_EQ(level->vibration_time_left, 100.f) << "the rumble timer does not run without a pad";
}

TEST_F(GamepadTest, ButtonsAndThePadAnswerTheirSides)
{
    plug_in();
    struct Case {
        SDL_GameControllerButton button;
        int side;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 4},          {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 4}, {SDL_CONTROLLER_BUTTON_B, 3},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3}, {SDL_CONTROLLER_BUTTON_Y, 2},         {SDL_CONTROLLER_BUTTON_DPAD_UP, 2},
        {SDL_CONTROLLER_BUTTON_X, 1},          {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1},
    };
    for (const Case& c : cases) {
        // Takes launching back to the start so that the same four beats serve each button;
        // circles_due expects exactly four circles, with none left over from the case before.
        level->play.beat_circles.clear();
        for (Beat& beat : level->play.beat_timeline->beats) {
            beat.spawned = false;
        }
        level->play.launch_index = 0;
        circles_due();
        hold(c.button, true);
        level->poll_gamepad(16.f);
        hold(c.button, false);
        const std::vector<int> left = sides_left();
        // Three left and none from the expected side means that one circle was taken, and the
        // right one: after A, sides 1, 2 and 3 remain.
        EXPECT_EQ(left.size(), 3u) << c.button;
        EXPECT_EQ(std::count(left.begin(), left.end(), c.side), 0)
            << "button " << c.button << " answers side " << c.side;
    }
}

TEST_F(GamepadTest, TriggersFireTheUltimateOnceAndStartLeavesOnlyAfterAResult)
{
    plug_in();
    level->play.ult_charge = 100.f;
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    level->poll_gamepad(16.f);
    EXPECT_EQ(level->play.player_bullets.size(), 7u);
    // The trigger is still held here, so only the empty charge keeps a second volley back.
    level->poll_gamepad(16.f);
    EXPECT_EQ(level->play.player_bullets.size(), 7u) << "the charge is spent";
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);

    // Start during play pauses, held it is one press, and pressed again it resumes.
    hold(SDL_CONTROLLER_BUTTON_START, true);
    level->poll_gamepad(16.f);
    EXPECT_TRUE(level->paused);
    level->poll_gamepad(16.f);
    EXPECT_TRUE(level->paused);
    hold(SDL_CONTROLLER_BUTTON_START, false);
    // This poll sees Start up, which is what makes the next one a new press rather than the same
    // hold.
    level->poll_gamepad(16.f);
    hold(SDL_CONTROLLER_BUTTON_START, true);
    level->poll_gamepad(16.f);
    EXPECT_FALSE(level->paused);
    EXPECT_EQ(level->done, 0);
    // Start has been down since the press that resumed. With a result in, holding it is enough to
    // leave, whereas pausing takes a fresh press.
    level->play.state = PlayResult::won;
    level->draw();
    level->poll_gamepad(16.f);
    EXPECT_EQ(level->done, 1);

    // The screen that says why a song cannot start is left with Start too, as with SPACE.
    level->done = 0;
    // The result is taken back so that load_error is what lets the held Start leave.
    level->play.state = PlayResult::running;
    level->load_error = "This song cannot start";
    level->poll_gamepad(16.f);
    EXPECT_EQ(level->done, 1);
}

TEST_F(GamepadTest, StartHeldFromTheSongBeforeIsNoPressUntilItGoesDownAgain)
{
    // Start held from the last song's end (where it went on) as the next song opens.
    plug_in();
    // Start goes down before the new level exists, so that level's first poll already finds it
    // held.
    hold(SDL_CONTROLLER_BUTTON_START, true);
    start_level();
    level->poll_gamepad(16.f);
    level->poll_gamepad(16.f);
    EXPECT_FALSE(level->paused);
    hold(SDL_CONTROLLER_BUTTON_START, false);
    level->poll_gamepad(16.f);
    hold(SDL_CONTROLLER_BUTTON_START, true);
    level->poll_gamepad(16.f);
    EXPECT_TRUE(level->paused) << "pressed again, it pauses";
}

TEST_F(GamepadTest, ReadingThePadLeavesNoEventsQueued)
{
    // Every change of the pad is also an SDL event; nothing reads them, so each read drains the queue
    // rather than letting a long session fill it.
    plug_in();
    XINPUT_STATE state;
    for (int i = 0; i < 200; ++i) {
        // Alternating values make each pass a real change of both the button and the stick.
        hold(SDL_CONTROLLER_BUTTON_A, i % 2 == 0);
        axis(SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(i % 2 == 0 ? 20000 : -20000));
        ASSERT_EQ(XInputGetState(0, &state), pad_connected);
    }
    // With no buffer given, peeking counts the queued events and removes none; the range covers
    // every event type.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(GamepadTest, TheStickSteersPastItsDeadZone)
{
    plug_in();
    struct Case {
        Sint16 reading;
        float movement;
    };
    // Past the dead zone the rest of the range is stretched to 0 to 1: (20308 - 7849) / (32767 -
    // 7849) = 12459 / 24918 = 0.5. The negative end reaches one unit further, which the tolerance
    // allows for.
    for (const Case c :
         {Case{0, 0.f}, Case{7849, 0.f}, Case{20308, 0.5f}, Case{32767, 1.f}, Case{-32768, -1.f}, Case{-7000, 0.f}}) {
        axis(SDL_CONTROLLER_AXIS_LEFTX, c.reading);
        level->poll_gamepad(16.f);
        EXPECT_NEAR(level->play.player.movement.x, c.movement, 1e-4) << c.reading;
        EXPECT_EQ(level->play.player.movement.y, 0.f);
    }
    // The stick's y is read with up positive.
    axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    XINPUT_STATE state;
    ASSERT_EQ(XInputGetState(0, &state), pad_connected);
    EXPECT_EQ(state.Gamepad.sThumbLY, 32767);
}

TEST_F(GamepadTest, AHitRumblesThePadForHalfASecond)
{
    plug_in();
    level->set_vibration(0, 500.f, 32000, 32000);
    ASSERT_FALSE(rumbles.empty());
    EXPECT_EQ(rumbles.back(), std::make_pair(Uint16{32000}, Uint16{32000}));
    // The rumble ends on the first poll that reaches its 500 ms, so it can run over by up to one
    // poll: 31 polls make 496 ms and the next makes 512.
    for (int i = 0; i < 31; ++i) {
        level->poll_gamepad(16.f);
    }
    EXPECT_EQ(rumbles.back(), std::make_pair(Uint16{32000}, Uint16{32000})) << "still rumbling at 496 ms";
    level->poll_gamepad(16.f);
    EXPECT_EQ(rumbles.back(), std::make_pair(Uint16{0}, Uint16{0})) << "stopped at 512 ms";

    // The same whatever the song is doing.
    struct Case {
        const char* what;
        void (*set)(PadLevel&);
    };
    const Case cases[] = {
        {"paused", [](PadLevel& l) { l.pause(); }},
        {"counting in",
         [](PadLevel& l) {
             l.pause();
             l.resume();
         }},
        {"watching a replay", [](PadLevel& l) { l.watched = std::make_shared<const Replay>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_level();
        // The mode is set before the rumble starts, and only poll_gamepad runs after it, so the
        // rumble's time has to come from polling and not from the song's steps.
        c.set(*level);
        level->set_vibration(0, 500.f, 32000, 32000);
        for (int i = 0; i < 32; ++i) {
            level->poll_gamepad(16.f);
        }
        EXPECT_EQ(rumbles.back(), std::make_pair(Uint16{0}, Uint16{0}));
    }
}

} // namespace
