// The menus' reading of the pad: a press is a button going down while the screen is shown.
#include <optional>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/pad/gamepad.h"
#include "screens/pad_buttons.h"
#include "support/virtual_pad.h"

namespace {

TEST(PadButtonsTest, AButtonHeldAsTheScreenStartsIsNoPressUntilItGoesDownAgain)
{
    ASSERT_TRUE(gamepad_start());
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.plug_in()) << SDL_GetError();
        // B held from the screen before (Start left a song while B was down, say).
        pad.hold(SDL_CONTROLLER_BUTTON_B, true);
        PadButtons buttons;
        buttons.start(); // the screen becomes current
        PadButtons::Reading reading = buttons.read();
        EXPECT_EQ(reading.held, XINPUT_GAMEPAD_B);
        EXPECT_EQ(reading.pressed, 0) << "held before the screen came: not a press on it";
        EXPECT_EQ(buttons.read().pressed, 0);

        pad.hold(SDL_CONTROLLER_BUTTON_B, false);
        EXPECT_EQ(buttons.read().held, 0);
        pad.hold(SDL_CONTROLLER_BUTTON_B, true);
        pad.hold(SDL_CONTROLLER_BUTTON_A, true);
        reading = buttons.read();
        EXPECT_EQ(reading.pressed, XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_A) << "down again: pressed";
        EXPECT_EQ(buttons.read().pressed, 0) << "a press is counted once";
    }
    gamepad_stop();
}

} // namespace
