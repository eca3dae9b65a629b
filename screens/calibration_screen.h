#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio/sound_bank.h"
#include "game/offset_calibration.h"
#include "game/song_clock.h"
#include "render/background.h"
#include "render/text_renderer.h"
#include "screens/menu_screen.h"
#include "screens/pad_buttons.h"

// The audio offset found by ear: a click every half second, and the player taps any key (or the pad's A)
// on each one. After 16 taps the offset found is offered: Enter takes it into the options, Escape (or B)
// keeps the old one. The click track is made when the screen starts and played as a song is, the time of
// a tap read on the same clock that follows the heard music.
class CalibrationScreen : public MenuScreen {
public:
    static constexpr double beat_ms = 500.0;

    explicit CalibrationScreen(const GameContext& context);
    ~CalibrationScreen() override;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_key(int key, int action, int mods) override { on_timed_key(key, action, mods, 0.f); }
    void on_timed_key(int key, int action, int mods, float ms_before_now) override;
    std::string get_title() override { return "Calibration"; }

    // The time on the click track (ms; a click at every multiple of beat_ms).
    double track_ms = 0.0;
    OffsetCalibration calibration{beat_ms};

private:
    void tap(double at_ms);
    void finish(bool take_it);

    std::filesystem::path click_track;
    std::unique_ptr<SoundBank> sounds;
    bool started = false;
    SongClock clock;
    Background menu_background;
    std::unique_ptr<TextRenderer> title_text;
    std::unique_ptr<TextRenderer> line_text;
    PadButtons pad;
};
