#pragma once
#include "geometry/math.h"

// Every screen draws in one logical space of 1600 by 900 units, x to the right and y down, whatever the
// window's size: fullscreen stretches it over the monitor.
inline constexpr vec2 logical_screen_size{1600.f, 900.f};
