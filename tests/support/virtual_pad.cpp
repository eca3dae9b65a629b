/*
 * Attaches a virtual SDL game controller that tests steer by setting its buttons and axes.
 * plug_in() has to succeed before hold() or axis() is used, since both act on the joystick it
 * opens.
 */
#include "support/virtual_pad.h"

#include "platform/pad/gamepad.h"

VirtualPad::~VirtualPad()
{
    if (joystick != nullptr) {
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(device);
    }
}

bool VirtualPad::plug_in(RumbleCallback rumble)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Sized by SDL's controller enums, so hold() and axis() can pass their enumerators straight
    // through as indices.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Zyndra test pad";
    desc.Rumble = rumble;
    device = SDL_JoystickAttachVirtualEx(&desc);
    if (device < 0) {
        return false;
    }
    joystick = SDL_JoystickOpen(device);
    if (joystick == nullptr) {
        return false;
    }
    // The layer opens the pad on its first read; SDL takes the readings it sees then as the rest state.
    XINPUT_STATE state;
    // Succeeds only if the game's pad layer reports a pad in slot 0.
    return XInputGetState(0, &state) == pad_connected;
}

void VirtualPad::hold(SDL_GameControllerButton button, bool down)
{
    SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
}

void VirtualPad::axis(SDL_GameControllerAxis which, Sint16 value)
{
    SDL_JoystickSetVirtualAxis(joystick, which, value);
}
