#include "platform/pad/gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace {

bool started = false;
SDL_GameController* pad = nullptr;
uint32_t packet = 0;
XINPUT_STATE last_state;

// Controller 0: the pad already in use while it stays attached, else the first one present.
SDL_GameController* controller_zero()
{
    if (pad != nullptr && SDL_GameControllerGetAttached(pad) == SDL_TRUE) {
        return pad;
    }
    if (pad != nullptr) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && pad == nullptr; ++i) {
        if (SDL_IsGameController(i) == SDL_TRUE) {
            pad = SDL_GameControllerOpen(i);
        }
    }
    return pad;
}

int16_t stick(SDL_GameController* controller, SDL_GameControllerAxis axis, bool flip)
{
    const int value = SDL_GameControllerGetAxis(controller, axis);
    // SDL's y grows downwards; the game's grows upwards. -(-32768) does not fit: clamp.
    return static_cast<int16_t>(flip ? std::min(-value, 32767) : value);
}

uint8_t trigger(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    const int value = std::clamp<int>(SDL_GameControllerGetAxis(controller, axis), 0, 32767);
    return static_cast<uint8_t>(value >> 7);
}

} // namespace

bool gamepad_start()
{
    if (started) {
        return true;
    }
    // SDL would otherwise take over SIGINT and SIGTERM and turn them into quit events the game never
    // reads: Ctrl+C and kill could no longer end it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return started;
}

void gamepad_stop()
{
    if (!started) {
        return;
    }
    if (pad != nullptr) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started = false;
}

uint32_t XInputGetState(uint32_t user_index, XINPUT_STATE* state)
{
    if (!started || user_index != 0 || state == nullptr) {
        return pad_not_connected;
    }
    SDL_GameControllerUpdate();
    // The update also queues an event for every change; nothing here reads them (the state is read
    // directly), and left alone they would fill SDL's queue over a long session.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_GameController* controller = controller_zero();
    if (controller == nullptr) {
        return pad_not_connected;
    }
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    };
    XINPUT_STATE now;
    for (const auto& b : buttons) {
        if (SDL_GameControllerGetButton(controller, b.button) != 0) {
            now.Gamepad.wButtons |= b.bit;
        }
    }
    now.Gamepad.bLeftTrigger = trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    now.Gamepad.bRightTrigger = trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    now.Gamepad.sThumbLX = stick(controller, SDL_CONTROLLER_AXIS_LEFTX, false);
    now.Gamepad.sThumbLY = stick(controller, SDL_CONTROLLER_AXIS_LEFTY, true);
    now.Gamepad.sThumbRX = stick(controller, SDL_CONTROLLER_AXIS_RIGHTX, false);
    now.Gamepad.sThumbRY = stick(controller, SDL_CONTROLLER_AXIS_RIGHTY, true);
    const XINPUT_GAMEPAD& a = now.Gamepad;
    const XINPUT_GAMEPAD& b = last_state.Gamepad;
    const bool changed = a.wButtons != b.wButtons || a.bLeftTrigger != b.bLeftTrigger ||
                         a.bRightTrigger != b.bRightTrigger || a.sThumbLX != b.sThumbLX || a.sThumbLY != b.sThumbLY ||
                         a.sThumbRX != b.sThumbRX || a.sThumbRY != b.sThumbRY;
    packet += changed ? 1 : 0;
    now.dwPacketNumber = packet;
    last_state = now;
    *state = now;
    return pad_connected;
}

uint32_t XInputSetState(uint32_t user_index, XINPUT_VIBRATION* vibration)
{
    if (!started || user_index != 0 || vibration == nullptr) {
        return pad_not_connected;
    }
    SDL_GameController* controller = controller_zero();
    if (controller == nullptr) {
        return pad_not_connected;
    }
    // The speeds hold until the next call: ask SDL for a long rumble, replaced or stopped by the next.
    constexpr Uint32 until_next_call_ms = 60 * 60 * 1000;
    SDL_GameControllerRumble(controller, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed,
                             vibration->wLeftMotorSpeed == 0 && vibration->wRightMotorSpeed == 0 ? 0
                                                                                                 : until_next_call_ms);
    return pad_connected;
}
