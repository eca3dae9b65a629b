/*
 * Compares each read of pad 0 with the one before it, to tell newly pressed buttons from held
 * ones.
 */
#include "screens/pad_buttons.h"

#include "platform/pad/gamepad.h"

namespace {
uint16_t buttons_down()
{
    XINPUT_STATE state;
    return XInputGetState(0, &state) == pad_connected ? state.Gamepad.wButtons : 0;
}
} // namespace

void PadButtons::start() { last = buttons_down(); }

PadButtons::Reading PadButtons::read()
{
    const uint16_t now = buttons_down();
    // With last 0x1000 and now 0x3000, pressed is 0x2000.
    const Reading reading{now, static_cast<uint16_t>(now & ~last)};
    last = now;
    return reading;
}
