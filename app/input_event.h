#pragma once
#include <string>
#include <vector>

#include "geometry/math.h"

// One input event as it reached the game, waiting for the simulation to get to its time.
struct InputEvent {
    enum class Kind { key, text, cursor, click, scroll, drop };

    Kind kind = Kind::key;
    int key = 0;
    int action = 0;
    int mods = 0;
    // The character a text event typed (a Unicode code point).
    unsigned int codepoint = 0;
    // The cursor's window position (a move, or where a click happened).
    double x = 0.0;
    double y = 0.0;
    vec2 offset{};
    // The files of a drop.
    std::vector<std::string> paths{};
    // On the application's clock (milliseconds since it started).
    double at_ms = 0.0;
};
