#pragma once
// The gamepad as the game reads it: controller 0's buttons, triggers and sticks in one state record,
// and its two rumble motors. Built on SDL2's game-controller API; controller 0 is the first pad that was
// connected, and pads plugged in or out while the game runs are picked up.
#include <cstdint>

struct XINPUT_GAMEPAD {
    uint16_t wButtons = 0;
    uint8_t bLeftTrigger = 0;  // 0..255
    uint8_t bRightTrigger = 0; // 0..255
    int16_t sThumbLX = 0;      // -32768..32767, right is positive
    int16_t sThumbLY = 0;      // -32768..32767, up is positive
    int16_t sThumbRX = 0;
    int16_t sThumbRY = 0;
};

struct XINPUT_STATE {
    uint32_t dwPacketNumber = 0; // changes whenever the readings change
    XINPUT_GAMEPAD Gamepad;
};

struct XINPUT_VIBRATION {
    uint16_t wLeftMotorSpeed = 0;  // 0..65535
    uint16_t wRightMotorSpeed = 0; // 0..65535
};

// Button bits.
constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;
constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

constexpr uint32_t pad_connected = 0;        // what XInputGetState answers for a connected pad
constexpr uint32_t pad_not_connected = 1167; // and for none

// Started once by the application and stopped with it; false when the pad subsystem cannot start (the
// game then plays without a pad).
bool gamepad_start();
void gamepad_stop();

// Reads controller 0: pad_connected and the state, or pad_not_connected.
uint32_t XInputGetState(uint32_t user_index, XINPUT_STATE* state);
// Sets controller 0's motor speeds until the next call.
uint32_t XInputSetState(uint32_t user_index, XINPUT_VIBRATION* vibration);
