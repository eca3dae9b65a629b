/*
 * Plays a generated click track and collects the player's taps against a clock that follows the
 * music heard. Each update moves the clock first and then reads the pad, while keys arrive through
 * their own handler; both end in the same tap and finish steps. Finishing either stores the offset
 * found, starts the measurement again or leaves the options as they were.
 */
#include "screens/calibration_screen.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "audio/click_track.h"
#include "platform/pad/gamepad.h"
#include "render/texture_catalogue.h"

CalibrationScreen::CalibrationScreen(const GameContext& context) : MenuScreen(context) {}

CalibrationScreen::~CalibrationScreen() = default;

bool CalibrationScreen::init()
{
    // A pad button held as this screen comes (from the one before) is no press on it.
    pad.start();
    menu_background.set_texture(context.catalogue.get("mainmenu"));
    menu_background.init();
    menu_background.cover_screen(screen_width, screen_height);
    menu_background.color = {0.5f, 0.5f, 0.5f};
    title_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 48);
    line_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 32);

    // The process id keeps two running copies of the game from writing over each other's track.
    click_track = std::filesystem::temp_directory_path() / ("zyndra-clicks-" + std::to_string(getpid()) + ".wav");
    sounds = std::make_unique<SoundBank>();
    const PlayerOptions& o = context.settings.options;
    // Each step runs only if the one before succeeded. After a failure the screen still opens,
    // with sounds null, which every later use checks for.
    if (write_click_track(click_track, beat_ms, 90.0) && sounds->init() &&
        sounds->load_music(click_track.string(), true)) {
        sounds->set_volumes(o.master_volume, o.music_volume, o.effects_volume);
    } else {
        sounds->release();
        sounds.reset();
    }
    return true;
}

void CalibrationScreen::destroy()
{
    if (sounds != nullptr) {
        sounds->release();
        sounds.reset();
    }
    // With an error code passed, a track that is already gone raises no exception here.
    std::error_code ignored;
    std::filesystem::remove(click_track, ignored);
    menu_background.destroy();
    title_text.reset();
    line_text.reset();
}

bool CalibrationScreen::update(float elapsed_ms)
{
    if (!started) {
        // The clicks start on the first step, as a song's music does; the clock runs from the next.
        if (sounds != nullptr) {
            sounds->play_music();
        }
        started = true;
    } else {
        // Stays empty without sound or once the music has stopped; the clock then has only the
        // elapsed time to go by.
        std::optional<double> heard;
        if (sounds != nullptr && sounds->is_playing(sounds->get_music_channel())) {
            heard = sounds->music_heard_ms();
        }
        if (heard) {
            *heard -= step_lag_ms;
        }
        track_ms = clock.advance(track_ms, elapsed_ms, heard);
    }
    if (sounds != nullptr) {
        sounds->update();
    }

    const uint16_t pressed = pad.read().pressed;
    if ((pressed & XINPUT_GAMEPAD_A) != 0) {
        // A is a tap until enough taps are in, then it accepts the result. If A and B go down in
        // the same step, A wins.
        calibration.done() ? finish(true) : tap(track_ms);
    } else if ((pressed & XINPUT_GAMEPAD_B) != 0) {
        finish(false);
    }
    return true;
}

void CalibrationScreen::tap(double at_ms)
{
    // Taps before the first click are the player settling in.
    if (at_ms > beat_ms / 2.0) {
        // A tap at exactly 250 ms is still dropped; a later one is nearer the click at 500 than
        // the start.
        calibration.tap(at_ms);
    }
}

void CalibrationScreen::finish(bool take_it)
{
    if (take_it) {
        const std::optional<int> offset = calibration.offset_ms();
        if (!offset) {
            // Too uneven to trust: another go.
            calibration = OffsetCalibration(beat_ms);
            // Only the taps are thrown away: the screen stays open, and the track and its clock
            // run on under the new ones.
            return;
        }
        context.settings.options.audio_offset_ms = *offset;
    }
    done = 1;
}

void CalibrationScreen::on_timed_key(int key, int action, int, float ms_before_now)
{
    if (action != GLFW_PRESS) {
        return;
    }
    if (key == GLFW_KEY_ESCAPE) {
        finish(false);
    } else if (calibration.done()) {
        // Once the taps are complete other keys do nothing, so one tap too many cannot close the
        // screen.
        if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
            finish(true);
        }
    } else {
        // The key went down before now, so its age is taken off: at track time 1010 with an age of
        // 12 ms the tap counts at 998.
        tap(track_ms - ms_before_now);
    }
}

void CalibrationScreen::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    title_text->set_position({200.f, 200.f});
    title_text->draw_text_with_shadow(projection, "Calibrating the audio offset");
    char line[128];
    if (!calibration.done()) {
        std::snprintf(line, sizeof line, "Tap any key on each click: %d of %d", calibration.taps(),
                      OffsetCalibration::taps_needed);
    } else if (const auto offset = calibration.offset_ms()) {
        std::snprintf(line, sizeof line, "Your offset: %+d ms.  Enter: use it.  Escape: keep %+d ms", *offset,
                      context.settings.options.audio_offset_ms);
    } else {
        std::snprintf(line, sizeof line, "The taps were too uneven.  Enter: try again.  Escape: stop");
    }
    line_text->set_position({200.f, 300.f});
    line_text->draw_text_with_shadow(projection, line);
}
