#pragma once
#include <cstdint>

// The pad's buttons as a menu reads them, once a step: which are held, and which went down since the last
// read (a held button presses once). Without a pad nothing is held or pressed.
class PadButtons {
public:
    struct Reading {
        uint16_t held = 0;
        uint16_t pressed = 0;
    };
    Reading read();

private:
    uint16_t before = 0;
};
