#pragma once
#include "geometry/math.h"

// The rules run in steps of 1000/60 ms of song time, whatever the drawing rate: a play comes out the same
// on a 30, 60, 144 or 240 Hz display, unpaced, or played again from its replay.
inline constexpr double rule_step_ms = 1000.0 / 60.0;

// The arena the fight takes place in, x to the right and y down: the screen's logical space.
inline constexpr vec2 arena_size{1600.f, 900.f};
