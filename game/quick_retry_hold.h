#pragma once
#include <algorithm>
#include <array>
#include <cstddef>

// Holding the quick-retry key through a song: once either of its two keys has been held for half a second
// of updates the song starts again; letting go sooner does nothing, so a brush of the key never throws a
// play away. A hold starts again from nothing after both keys are let go.
class QuickRetryHold {
public:
    static constexpr float hold_ms = 500.f;

    void press(size_t slot) { held.at(slot) = true; }
    void release(size_t slot)
    {
        held.at(slot) = false;
        if (!held[0] && !held[1]) {
            held_for_ms = 0.f;
        }
    }
    // An update's time; true in the update the hold reaches hold_ms.
    bool advance(float ms)
    {
        if (!held[0] && !held[1]) {
            return false;
        }
        const bool was_short = held_for_ms < hold_ms;
        held_for_ms += ms;
        return was_short && held_for_ms >= hold_ms;
    }

    // How far the hold has gone, 0 (not held) to 1 (the song starts again).
    float fraction() const { return held[0] || held[1] ? std::min(held_for_ms / hold_ms, 1.f) : 0.f; }

private:
    std::array<bool, 2> held{};
    float held_for_ms = 0.f;
};
