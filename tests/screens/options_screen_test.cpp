#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "platform/pad/gamepad.h"
#include "player_files/settings_file.h"
#include "screens/calibration_screen.h"
#include "screens/main_menu.h"
#include "screens/options_screen.h"
#include "support/gl_test.h"
#include "support/std_capture.h"
#include "support/virtual_pad.h"

namespace fs = std::filesystem;

namespace {

class OptionsScreenTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        FMOD::setManualRendering(true);
        settings.settings_file = scratch_dir() / "config" / "settings.toml";
        StdCapture out(STDOUT_FILENO);
        catalogue();
        screen = std::make_unique<OptionsScreen>(game_context(queued));
        ASSERT_TRUE(screen->init());
    }
    void TearDown() override
    {
        screen->destroy();
        screen.reset();
        queued.clear();
        FMOD::setManualRendering(false);
        GlTest::TearDown();
    }
    size_t row_of(OptionsScreen::Kind kind, KeyAction action = KeyAction::left) const
    {
        for (size_t r = 0; r < screen->rows.size(); ++r) {
            if (screen->rows[r].kind == kind &&
                (kind != OptionsScreen::Kind::key || screen->rows[r].action == action)) {
                return r;
            }
        }
        return 0;
    }
    // The row of the option kept under that settings key ("vsync").
    size_t row_of(const char* option) const
    {
        for (size_t r = 0; r < screen->rows.size(); ++r) {
            if (screen->rows[r].field == option_field(option)) {
                return r;
            }
        }
        return 0;
    }
    void press(int key) { screen->on_key(key, GLFW_PRESS, 0); }

    std::unique_ptr<OptionsScreen> screen;
    ScreenFlow queued;
};

TEST_F(OptionsScreenTest, TheKeysWalkTheRowsAndChangeTheValuesWithinTheirRanges)
{
    EXPECT_EQ(screen->get_title(), "Options");
    EXPECT_EQ(screen->value_text(row_of("master_volume")), "<  100 %  >");
    // Down to the music volume, two steps down; the offset four steps up, then far past its end.
    press(GLFW_KEY_DOWN);
    press(GLFW_KEY_LEFT);
    screen->on_key(GLFW_KEY_LEFT, GLFW_REPEAT, 0);
    EXPECT_EQ(settings.options.music_volume, 90);
    press(GLFW_KEY_DOWN);
    press(GLFW_KEY_DOWN);
    for (int i = 0; i < 4; ++i) {
        press(GLFW_KEY_RIGHT);
    }
    EXPECT_EQ(settings.options.audio_offset_ms, 20);
    EXPECT_EQ(screen->value_text(row_of("offset_ms")), "<  +20 ms  >");
    for (int i = 0; i < 100; ++i) {
        press(GLFW_KEY_RIGHT);
    }
    EXPECT_EQ(settings.options.audio_offset_ms, 300);
    // The switches: Enter or either arrow flips them.
    screen->selected = static_cast<int>(row_of("vsync"));
    press(GLFW_KEY_ENTER);
    EXPECT_FALSE(settings.options.display.vsync);
    press(GLFW_KEY_LEFT);
    EXPECT_TRUE(settings.options.display.vsync);
    screen->selected = static_cast<int>(row_of("fullscreen"));
    press(GLFW_KEY_RIGHT);
    EXPECT_TRUE(settings.options.display.fullscreen);
    clear(0.f, 0.f, 0.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OptionsScreenTest, AKeyRowTakesTheNextKeyUnlessItIsTakenOrFixed)
{
    // Each try opens the row with Enter; bound or refused, the row then stops waiting, so the Enter of
    // the next try is not taken as a key.
    const size_t left = row_of(OptionsScreen::Kind::key, KeyAction::left);
    const size_t steer_left = row_of(OptionsScreen::Kind::key, KeyAction::steer_left);
    const size_t quick_retry = row_of(OptionsScreen::Kind::key, KeyAction::quick_retry);
    struct Try {
        size_t row;
        int key;
        const char* message;
    };
    const Try tries[] = {
        {left, GLFW_KEY_K, "K is already bound to Down"},
        {left, GLFW_KEY_SPACE, "Space has its own job in a song"},
        {left, GLFW_KEY_A, "A is already bound to Steer left"},
        {left, GLFW_KEY_Q, "Q now does Left"},
        // Steering is bound like the rest: the common D F J K layout once A and D are moved away.
        {steer_left, GLFW_KEY_S, "S now does Steer left"},
        {left, GLFW_KEY_A, "A now does Left"},
        // The quick retry's key is one key like the rest.
        {left, GLFW_KEY_GRAVE_ACCENT, "` is already bound to Quick retry"},
        {quick_retry, GLFW_KEY_H, "H is already bound to Leave the song"},
        {quick_retry, GLFW_KEY_ENTER, "Enter chooses on the pause panel"},
        {quick_retry, GLFW_KEY_TAB, "Tab chooses on the pause panel"},
        {quick_retry, GLFW_KEY_F1, "F1 now does Quick retry"},
    };
    for (const Try& t : tries) {
        screen->selected = static_cast<int>(t.row);
        press(GLFW_KEY_ENTER);
        ASSERT_TRUE(screen->capturing) << t.message;
        press(t.key);
        EXPECT_EQ(screen->message, t.message);
        EXPECT_FALSE(screen->capturing) << t.message;
    }
    EXPECT_EQ(settings.options.keys.of(KeyAction::left), (std::array<int, 2>{GLFW_KEY_A, GLFW_KEY_LEFT}));
    EXPECT_EQ(settings.options.keys.of(KeyAction::steer_left), (std::array<int, 2>{GLFW_KEY_S, 0}));
    screen->selected = static_cast<int>(left);
    press(GLFW_KEY_ENTER);
    press(GLFW_KEY_Q);
    // Escape gives up without a change; Right picks the second key, which Backspace clears.
    press(GLFW_KEY_ENTER);
    press(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(screen->capturing);
    EXPECT_EQ(screen->done, 0) << "Escape only ended the capture";
    press(GLFW_KEY_RIGHT);
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(settings.options.keys.of(KeyAction::left), (std::array<int, 2>{GLFW_KEY_Q, 0}));
    // The defaults row puts every key back.
    screen->selected = static_cast<int>(row_of(OptionsScreen::Kind::defaults));
    press(GLFW_KEY_ENTER);
    EXPECT_EQ(settings.options.keys, KeyBindings::defaults());
}

TEST_F(OptionsScreenTest, TheMouseAndThePadWorkTheRowsToo)
{
    // A click left of a value's middle turns it down, right of it up; the wheel over a row as well.
    const size_t master = row_of("master_volume");
    const float y = screen->row_y(master) - 10.f;
    screen->on_mouse_move(1010.0, y);
    EXPECT_EQ(screen->selected, static_cast<int>(master));
    screen->on_mouse_click({1010.f, y});
    EXPECT_EQ(settings.options.master_volume, 95);
    screen->on_mouse_click({1150.f, y});
    screen->on_mouse_click({1150.f, y});
    EXPECT_EQ(settings.options.master_volume, 100);
    screen->on_scroll(window, {0.f, -1.f});
    EXPECT_EQ(settings.options.master_volume, 95);
    // A click on a key row's second column waits for a key for it.
    const size_t dash = row_of(OptionsScreen::Kind::key, KeyAction::dash);
    screen->on_mouse_click({1260.f, screen->row_y(dash) - 10.f});
    ASSERT_TRUE(screen->capturing);
    EXPECT_EQ(screen->capturing->second, 1u);
    press(GLFW_KEY_ESCAPE);

    ASSERT_TRUE(gamepad_start());
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.plug_in());
        screen->selected = 0;
        const auto tap = [&](SDL_GameControllerButton button) {
            pad.hold(button, true);
            screen->update(16.f);
            pad.hold(button, false);
            screen->update(16.f);
        };
        tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        EXPECT_EQ(settings.options.effects_volume, 95);
        tap(SDL_CONTROLLER_BUTTON_B);
        EXPECT_EQ(screen->done, 1) << "B leaves";
    }
    gamepad_stop();
}

TEST_F(OptionsScreenTest, EveryWayOutSavesAndAFailedSaveIsShownOnce)
{
    settings.options.music_volume = 40;
    settings.options.keys.of(KeyAction::ultimate) = {GLFW_KEY_U, 0};
    screen->on_mouse_click({200.f, 850.f}); // Back
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(dynamic_cast<MainMenu*>(queued.at(0)), nullptr);
    EXPECT_EQ(read_settings(settings.settings_file), settings.options);

    // H (which leaves the menus for the next screen) does nothing here; the window closing saves too.
    screen->done = 0;
    queued.clear();
    settings.options.effects_volume = 25;
    press(GLFW_KEY_H);
    EXPECT_EQ(screen->done, 0);
    EXPECT_EQ(queued.size(), 0u);
    screen->destroy();
    EXPECT_EQ(read_settings(settings.settings_file).effects_volume, 25);
    screen->init();

    // Where the folder cannot be made, the player stays, told why; leaving again goes on, the options
    // holding for this game.
    std::ofstream(scratch_dir() / "blocked") << "a file, not a folder";
    settings.settings_file = scratch_dir() / "blocked" / "settings.toml";
    settings.options.master_volume = 70;
    StdCapture err(STDERR_FILENO);
    press(GLFW_KEY_ESCAPE);
    const std::string said = err.finish();
    EXPECT_EQ(screen->done, 0);
    EXPECT_NE(said.find("The options could not be saved"), std::string::npos) << said;
    EXPECT_NE(screen->message.find("Not saved: cannot write " + settings.settings_file.string()), std::string::npos)
        << screen->message;
    press(GLFW_KEY_ESCAPE);
    EXPECT_EQ(screen->done, 1);
    EXPECT_EQ(settings.options.master_volume, 70);
}

// A settings file the game could not read is the player's: the first save keeps it aside, and the notice
// the options screen and the main menu show says where it went.
TEST_F(OptionsScreenTest, AnUnreadableSettingsFileIsKeptAsideAtTheSaveAndThePlayerToldWhere)
{
    fs::create_directories(settings.settings_file.parent_path());
    const std::string theirs = "[audio]\nmaster_volume = 40\nmusic_volume = 30 30\n";
    std::ofstream(settings.settings_file) << theirs;
    // As the game starts.
    const SettingsRead read = read_settings_file(settings.settings_file);
    settings.options = settings.options_in_file = read.options;
    settings.settings_notice = unreadable_settings_notice(settings.settings_file, read.unreadable);
    clear(0.f, 0.f, 0.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    press(GLFW_KEY_LEFT); // the master volume, one step down
    press(GLFW_KEY_ESCAPE);
    EXPECT_EQ(screen->done, 1);
    const fs::path aside = settings.settings_file.string() + ".damaged";
    std::ifstream kept(aside, std::ios::binary);
    std::ostringstream kept_text;
    kept_text << kept.rdbuf();
    EXPECT_EQ(kept_text.str(), theirs);
    EXPECT_EQ(read_settings(settings.settings_file).master_volume, 95);
    EXPECT_EQ(settings.settings_notice, kept_aside_settings_notice(settings.settings_file, aside));
}

TEST_F(OptionsScreenTest, TheJudgementSwitchesFlipAndAreSavedAndEveryRowFitsAboveTheMessage)
{
    const size_t marks = row_of("judgement_marks");
    const size_t meter = row_of("hit_error_meter");
    EXPECT_EQ(screen->value_text(marks), "On");
    EXPECT_EQ(screen->value_text(meter), "Off");
    // Enter, an arrow or a click flips a switch.
    screen->selected = static_cast<int>(marks);
    press(GLFW_KEY_ENTER);
    EXPECT_FALSE(settings.options.judgement_marks);
    EXPECT_EQ(screen->value_text(marks), "Off");
    screen->on_mouse_click({1010.f, screen->row_y(meter) - 10.f});
    EXPECT_TRUE(settings.options.hit_error_meter);
    EXPECT_EQ(screen->selected, static_cast<int>(meter));
    press(GLFW_KEY_LEFT);
    press(GLFW_KEY_RIGHT);
    EXPECT_TRUE(settings.options.hit_error_meter);

    // With a message under the last row, all of it is on the screen: the message's yellow shows between the
    // last row and the screen's bottom.
    screen->message = "The keys are as they were at first";
    clear(0.f, 0.f, 0.f);
    screen->draw();
    const std::vector<unsigned char> frame = frame_rgb();
    int yellow = 0;
    for (int y = static_cast<int>(screen->row_y(screen->rows.size() - 1)) + 8; y < height; ++y) {
        for (int x = 520; x < 1000; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
            yellow += near_rgb({frame[i], frame[i + 1], frame[i + 2]}, {255, 217, 64}, 10) ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 100);

    press(GLFW_KEY_ESCAPE);
    const PlayerOptions saved = read_settings(settings.settings_file);
    EXPECT_FALSE(saved.judgement_marks);
    EXPECT_TRUE(saved.hit_error_meter);
}

TEST_F(OptionsScreenTest, AStartWithDashFKeepsTheFilesWindowUnlessThePlayerChangesIt)
{
    // Started with -F over a file that says windowed.
    settings.fullscreen_in_file = false;
    settings.options.display.fullscreen = true;
    settings.options.music_volume = 60;
    press(GLFW_KEY_ESCAPE);
    PlayerOptions saved = read_settings(settings.settings_file);
    EXPECT_FALSE(saved.display.fullscreen) << "-F is for that start only";
    EXPECT_EQ(saved.music_volume, 60);
    EXPECT_TRUE(settings.options.display.fullscreen) << "this game stays fullscreen";

    // Turning the window to windowed and back to fullscreen is the player's choice: the file keeps it.
    screen->done = 0;
    screen->selected = static_cast<int>(row_of("fullscreen"));
    press(GLFW_KEY_RIGHT);
    press(GLFW_KEY_RIGHT);
    press(GLFW_KEY_ESCAPE);
    saved = read_settings(settings.settings_file);
    EXPECT_TRUE(saved.display.fullscreen);
}

TEST_F(OptionsScreenTest, TheMainMenuOpensItFromItsCornerAndCalibrationComesBackToIt)
{
    MainMenu menu(game_context(queued));
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(menu.init());
    }
    EXPECT_FLOAT_EQ(menu.play_button.position.x, 200.f) << "the run's buttons stay where they were";
    menu.on_mouse_click(menu.options_button.position);
    EXPECT_EQ(menu.done, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(dynamic_cast<OptionsScreen*>(queued.at(0)), nullptr);
    menu.destroy();

    queued.clear();
    screen->selected = static_cast<int>(row_of(OptionsScreen::Kind::calibrate));
    press(GLFW_KEY_ENTER);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_NE(dynamic_cast<CalibrationScreen*>(queued.at(0)), nullptr);
    EXPECT_NE(dynamic_cast<OptionsScreen*>(queued.at(1)), nullptr);
}

TEST_F(OptionsScreenTest, TheCalibrationOffersTheOffsetOfTapsAlongItsClicks)
{
    // Taps 40 ms after each click, a few ms either way, as a player with slow headphones makes them;
    // the test's output is rendered by hand, so the calibration's clock runs on its steps.
    for (const int late : {40, -25}) {
        CalibrationScreen calibration(game_context(queued));
        ASSERT_TRUE(calibration.init());
        const double step = 1000.0 / 60.0;
        calibration.update(static_cast<float>(step)); // the clicks start
        int taps = 0;
        double next = 1000.0 + late;
        while (taps < OffsetCalibration::taps_needed) {
            calibration.update(static_cast<float>(step));
            if (calibration.track_ms >= next) {
                const double jitter = ((taps * 5) % 7 - 3) * 1.5;
                const float before = static_cast<float>(calibration.track_ms - next - jitter);
                calibration.on_timed_key(GLFW_KEY_J, GLFW_PRESS, 0, before);
                ++taps;
                next += CalibrationScreen::beat_ms;
            }
        }
        ASSERT_TRUE(calibration.calibration.offset_ms());
        EXPECT_NEAR(*calibration.calibration.offset_ms(), late, 5);
        clear(0.f, 0.f, 0.f);
        calibration.draw();
        calibration.on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
        EXPECT_EQ(calibration.done, 1);
        EXPECT_NEAR(settings.options.audio_offset_ms, late, 5);
        calibration.destroy();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
