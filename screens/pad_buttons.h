#pragma once
#include <cstdint>

// The first pad's buttons from one frame to the next, as the menus read them: which are down, and which
// went down since the last read. A screen reads its own and starts it as it becomes current: a button
// already down then (held from the screen before) is no press until it goes down again. With no pad
// connected nothing is down, so a button held while the pad comes back counts as pressed then.
class PadButtons {
public:
    struct Reading {
        uint16_t held = 0;
        uint16_t pressed = 0;
    };
    // Takes what is down now as already seen.
    void start();
    Reading read();

private:
    uint16_t last = 0;
};
