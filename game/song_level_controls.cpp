// The keyboard in a song level, and the ultimate attack.
#include <algorithm>
#include <cmath>
#include <memory>

#include <GLFW/glfw3.h>

#include "app/screen_flow.h"

#include "game/song_level.h"
#include "rules/play_input.h"

namespace {
constexpr int trigger_threshold = 30;

// The side a direction key takes circles from: 1 left, 2 above, 3 right, 4 below; 0 for other actions.
int direction_of(KeyAction action)
{
    switch (action) {
    case KeyAction::left: return 1;
    case KeyAction::up: return 2;
    case KeyAction::right: return 3;
    case KeyAction::down: return 4;
    default: return 0;
    }
}
constexpr float stick_dead_zone = 7849.f;
constexpr float stick_live_range = 24918.f; // 32767 - 7849
constexpr float stick_clamp = 32767.f;
} // namespace

void SongLevel::poll_gamepad(float elapsed_ms)
{
    controller_state = XINPUT_STATE{};
    if (XInputGetState(0, &controller_state) != 0) {
        return; // no pad: nothing else, not even the rumble timer
    }
    // A rumble runs its time out whatever the song is doing: paused, counting in or watched as well.
    vibration_time_left -= elapsed_ms;
    if (vibration_time_left <= 0.f) {
        set_vibration(0, 0.f, 0, 0);
    }
    const XINPUT_GAMEPAD& pad = controller_state.Gamepad;
    const auto held = [&](uint16_t bits) { return (pad.wButtons & bits) != 0; };
    const uint16_t buttons_before = pad_buttons_before;
    pad_buttons_before = pad.wButtons;
    const auto pressed = [&](uint16_t bits) { return held(bits) && (buttons_before & bits) == 0; };
    // Watching a replay, the pad pauses (Start) and leaves (B); the replay plays the rest.
    if (watching()) {
        if (pressed(XINPUT_GAMEPAD_START)) {
            watch_key(GLFW_KEY_SPACE, GLFW_PRESS);
        } else if (pressed(XINPUT_GAMEPAD_B)) {
            watch_key(GLFW_KEY_ESCAPE, GLFW_PRESS);
        }
        return;
    }
    // On the pause panel the pad chooses: up and down, A to take the choice, Start or B to go on.
    if (paused) {
        if (pressed(XINPUT_GAMEPAD_DPAD_UP)) {
            pause_panel.move(-1);
        } else if (pressed(XINPUT_GAMEPAD_DPAD_DOWN)) {
            pause_panel.move(1);
        } else if (pressed(XINPUT_GAMEPAD_A)) {
            choose(pause_panel.choice());
        } else if (pressed(XINPUT_GAMEPAD_START) || pressed(XINPUT_GAMEPAD_B)) {
            resume();
        }
        return;
    }
    if (play.state == PlayResult::running && load_error.empty() && pressed(XINPUT_GAMEPAD_START)) {
        pause();
        return;
    }
    // Counting back in, the pad plays nothing yet.
    if (count_in_left_ms > 0.f && play.state == PlayResult::running && load_error.empty()) {
        return;
    }
    // Held buttons answer every update; the bottom button and pad down take circles from below, and so on.
    if (held(XINPUT_GAMEPAD_A) || held(XINPUT_GAMEPAD_DPAD_DOWN)) {
        take_input(ReplayAction::press, 4.f);
    }
    if (held(XINPUT_GAMEPAD_B) || held(XINPUT_GAMEPAD_DPAD_RIGHT)) {
        take_input(ReplayAction::press, 3.f);
    }
    if (held(XINPUT_GAMEPAD_Y) || held(XINPUT_GAMEPAD_DPAD_UP)) {
        take_input(ReplayAction::press, 2.f);
    }
    if (held(XINPUT_GAMEPAD_X) || held(XINPUT_GAMEPAD_DPAD_LEFT)) {
        take_input(ReplayAction::press, 1.f);
    }
    if (pad.bLeftTrigger > trigger_threshold || pad.bRightTrigger > trigger_threshold) {
        take_input(ReplayAction::ultimate);
    }
    // Start leaves the result, and the screen that says why a song cannot start, as SPACE does.
    if (held(XINPUT_GAMEPAD_START) && ((fight_ended(play.state) && end_shown) || !load_error.empty())) {
        done = 1;
    }

    // Steering from the left stick's x: nothing inside the dead zone, then 0..1 over the live range.
    const float v = static_cast<float>(pad.sThumbLX);
    float m = std::fabs(v);
    float x = 0.f;
    if (m > stick_dead_zone) {
        m = std::min(m, stick_clamp);
        x = (v < 0.f ? -1.f : 1.f) * (m - stick_dead_zone) / stick_live_range;
    }
    steer(x);
}

void SongLevel::set_vibration(unsigned int controller, float duration_ms, unsigned short left_motor,
                              unsigned short right_motor)
{
    vibration_time_left = duration_ms;
    XINPUT_VIBRATION vibration;
    vibration.wLeftMotorSpeed = left_motor;
    vibration.wRightMotorSpeed = right_motor;
    XInputSetState(controller, &vibration);
}

void SongLevel::steer_from_keys()
{
    // From which steering keys are held now, not from adding and taking away steps: a release whose press
    // came before a reset, or in an earlier screen, must not leave the ship drifting.
    const auto any = [](const std::array<bool, 2>& held) { return held[0] || held[1]; };
    steer((any(steer_right_held) ? 1.f : 0.f) - (any(steer_left_held) ? 1.f : 0.f));
}

void SongLevel::press_beat(int direction) { take_input(ReplayAction::press, static_cast<float>(direction)); }

void SongLevel::steer(float x)
{
    if (x != play.player.movement.x) {
        take_input(ReplayAction::steer, x);
    }
}

void SongLevel::take_input(ReplayAction action, float value, float ms_before_step_end)
{
    if (watching()) {
        return;
    }
    // The rules count in song time: at another rate a millisecond heard is `rate` of the song's.
    const ReplayInput input{played_steps, ms_before_step_end * play.practice.rate(), action, value};
    recorded_inputs.push_back(input);
    apply_input(play, input);
}

void SongLevel::play_watched_inputs()
{
    const std::vector<ReplayInput>& inputs = watched->inputs;
    for (; next_watched_input < inputs.size() && inputs[next_watched_input].step <= played_steps;
         ++next_watched_input) {
        apply_input(play, inputs[next_watched_input]);
    }
}

void SongLevel::watch_key(int key, int action)
{
    if (action != GLFW_PRESS) {
        return;
    }
    switch (key) {
    case GLFW_KEY_ESCAPE: done = 1; break;
    case GLFW_KEY_SPACE:
        if (play.state != PlayResult::running) {
            if (end_shown) {
                done = 1;
            }
        } else if (paused) {
            resume();
        } else {
            pause();
        }
        break;
    default: break;
    }
}

bool SongLevel::note_steering_key(int key, bool held)
{
    const KeyBindings& keys = context.settings.options.keys;
    const std::optional<KeyAction> bound = keys.action_of(key);
    if (bound != KeyAction::steer_left && bound != KeyAction::steer_right) {
        return false;
    }
    const size_t slot = keys.of(*bound)[0] == key ? 0 : 1;
    (*bound == KeyAction::steer_left ? steer_left_held : steer_right_held)[slot] = held;
    return true;
}

void SongLevel::on_key(int key, int action, int mods) { on_timed_key(key, action, mods, 0.f); }

void SongLevel::pause()
{
    // Kept for the replay: a pause between the first circle and the last marks the play as paused. The
    // watcher's own pauses mark nothing.
    take_input(ReplayAction::pause);
    // The music stops now, some time after the moment the song's time stands for (counting in, it has
    // not started again yet).
    if (count_in_left_ms == 0.f) {
        music_ahead_ms = monotonic_ms() - song_moment_ms;
    }
    paused = true;
    count_in_left_ms = 0.f;
    pause_panel.open();
    sound_bank.set_music_paused(true);
}

void SongLevel::resume()
{
    take_input(ReplayAction::resume);
    paused = false;
    count_in_left_ms = count_in_ms;
}

void SongLevel::choose(PauseChoice choice)
{
    if (choice != PauseChoice::resume) {
        take_input(ReplayAction::pause_choice, static_cast<float>(choice));
    }
    switch (choice) {
    case PauseChoice::resume: resume(); break;
    case PauseChoice::retry:
        // The song again from its start, with what it had made taken back; the rest of a run still follows.
        keep_play(PlayResult::quit);
        context.run.score = score_at_start;
        context.flow.queue_next(std::make_unique<SongLevel>(context, played, outcome, nullptr, play.practice));
        done = 1;
        break;
    case PauseChoice::quit:
        keep_play(PlayResult::quit);
        // A song of song select goes on to its results; a run is abandoned for its closing main menu.
        if (outcome == nullptr) {
            context.flow.drop_queued_but_last();
        }
        done = 1;
        break;
    }
}

bool SongLevel::pause_panel_key(int key, int action, int mods)
{
    if (action == GLFW_RELEASE) {
        return false;
    }
    // A held key repeats only the moves: Escape held from the pause, or Enter held, chooses nothing more.
    const bool pressed = action == GLFW_PRESS;
    switch (key) {
    case GLFW_KEY_ESCAPE:
        if (pressed) {
            resume();
        }
        return true;
    case GLFW_KEY_UP: pause_panel.move(-1); return true;
    case GLFW_KEY_DOWN: pause_panel.move(1); return true;
    case GLFW_KEY_TAB: pause_panel.move((mods & GLFW_MOD_SHIFT) != 0 ? -1 : 1); return true;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        if (pressed) {
            choose(pause_panel.choice());
        }
        return true;
    default: return false;
    }
}

void SongLevel::on_timed_key(int key, int action, int mods, float ms_before_now)
{
    if (!load_error.empty()) {
        if (key == GLFW_KEY_SPACE && action == GLFW_PRESS) {
            done = 1;
        }
        return;
    }
    if (watching()) {
        watch_key(key, action);
        return;
    }
    // The quick retry is held through a pause and the count back in as well.
    if (quick_retry_key(key, action)) {
        return;
    }
    // Paused, or counting back in, the song takes no keys: the panel's keys, and Escape, are all there is.
    // The steering keys are only followed, for the ship to steer as they are held when the song goes on.
    if (paused || count_in_left_ms > 0.f) {
        if (note_steering_key(key, action != GLFW_RELEASE)) {
            return;
        }
        if (paused) {
            pause_panel_key(key, action, mods);
        } else if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) {
            pause();
        }
        return;
    }
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS && play.state == PlayResult::running) {
        pause();
        return;
    }
    if (action == GLFW_PRESS) {
        // The player's keys for the song's actions come first; the fixed keys cannot be bound.
        if (const auto bound = context.settings.options.keys.action_of(key)) {
            switch (*bound) {
            case KeyAction::up:
            case KeyAction::left:
            case KeyAction::down:
            case KeyAction::right:
                // Judged at the song's time when it came, not at the last update's.
                take_input(ReplayAction::press, static_cast<float>(direction_of(*bound)), ms_before_now);
                break;
            case KeyAction::steer_left:
            case KeyAction::steer_right:
                note_steering_key(key, true);
                steer_from_keys();
                break;
            case KeyAction::dash: take_input(ReplayAction::dash); break;
            case KeyAction::ultimate: take_input(ReplayAction::ultimate); break;
            case KeyAction::leave:
                take_input(ReplayAction::leave);
                context.run.score += 250;
                if (play.state == PlayResult::running) {
                    keep_play(PlayResult::left);
                }
                done = 1;
                break;
            case KeyAction::quick_retry:
            case KeyAction::count: break;
            }
            return;
        }
        switch (key) {
        case GLFW_KEY_SPACE:
            if (fight_ended(play.state) && end_shown) {
                done = 1;
            }
            take_input(ReplayAction::ultimate);
            break;
        case GLFW_KEY_P: context.settings.show_hitboxes = !context.settings.show_hitboxes; break;
        default: break;
        }
    } else if (action == GLFW_RELEASE) {
        if (note_steering_key(key, false)) {
            steer_from_keys();
            return;
        }
        if (const auto bound = context.settings.options.keys.action_of(key); bound && direction_of(*bound) != 0) {
            take_input(ReplayAction::release, static_cast<float>(direction_of(*bound)), ms_before_now);
            return;
        }
        const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
        switch (key) {
        case GLFW_KEY_R:
            // Back to the start: the ship stands at its start position with no health left.
            take_input(ReplayAction::reset);
            health_bar.set_fraction(play.player.get_health() / play.max_health);
            // The reset stopped the ship; a steering key still held steers it on.
            steer_from_keys();
            background.init();
            if (own_background != nullptr) {
                place_background();
            }
            break;
        case GLFW_KEY_COMMA:
            if (shift) {
                take_input(ReplayAction::time_scale, std::max(0.f, play.time_scale - 0.1f));
            }
            break;
        case GLFW_KEY_PERIOD:
            if (shift) {
                take_input(ReplayAction::time_scale, std::max(0.f, play.time_scale + 0.1f));
            }
            break;
        default: break;
        }
    }
}
