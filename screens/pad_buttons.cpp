#include "screens/pad_buttons.h"

#include "platform/pad/gamepad.h"

PadButtons::Reading PadButtons::read()
{
    XINPUT_STATE state;
    const uint16_t now = XInputGetState(0, &state) == pad_connected ? state.Gamepad.wButtons : 0;
    if (first) {
        first = false;
        last = now;
    }
    const Reading reading{now, static_cast<uint16_t>(now & ~last)};
    last = now;
    return reading;
}
