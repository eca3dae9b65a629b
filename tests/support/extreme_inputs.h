// A replay's steps and inputs at the extremes the format allows, for plays made to harm and for the golden
// set: the fastest speed and a stop, resets, steering flung from side to side, every side pressed and
// released each step, dashes and the ultimate all along, and a clock thrown to the float's end.
#pragma once
#include <cstdint>
#include <limits>

#include "player_files/replay.h"

// Replaces the replay's steps and inputs with `steps` such steps; each press comes `press_early_ms(step)`
// before its step's end.
inline void fill_with_extreme_inputs(Replay& replay, uint32_t steps, float (*press_early_ms)(uint32_t step))
{
    replay.song_times.clear();
    replay.inputs.clear();
    for (uint32_t step = 0; step < steps; ++step) {
        replay.song_times.push_back(step + 1 == steps ? std::numeric_limits<float>::max()
                                                      : -1000.f + static_cast<float>(step) * 16.f);
        if (step % 100 == 0) {
            replay.inputs.push_back({step, 0.f, ReplayAction::time_scale, step % 200 == 0 ? 3.0e38f : 0.f});
            replay.inputs.push_back({step, 0.f, ReplayAction::reset, 0.f});
        }
        replay.inputs.push_back({step, 0.f, ReplayAction::steer, step % 2 == 0 ? 1.f : -1.f});
        for (float side = 1.f; side <= 4.f; side += 1.f) {
            replay.inputs.push_back({step, press_early_ms(step), ReplayAction::press, side});
            replay.inputs.push_back({step, 0.f, ReplayAction::release, side});
        }
        replay.inputs.push_back({step, 0.f, ReplayAction::dash, 0.f});
        replay.inputs.push_back({step, 0.f, ReplayAction::ultimate, 0.f});
    }
}
