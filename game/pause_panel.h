#pragma once
#include <array>

#include "geometry/math.h"

// What the pause panel offers, in its order.
enum class PauseChoice { resume, retry, quit };

// The panel a paused song shows over its darkened scene: titled "Paused", on a backing of its own, Resume,
// Retry and Quit, one of them chosen (Resume as it opens), chosen with the arrows, Tab, the pad or the
// cursor. Plain numbers: the song level draws it.
class PausePanel {
public:
    static constexpr const char* title = "Paused";
    static constexpr std::array<const char*, 3> labels{"Resume", "Retry", "Quit"};
    static constexpr float row_height = 70.f;
    static constexpr float row_width = 360.f;

    void open() { chosen = 0; }
    // One row down (1) or up (-1), round.
    void move(int rows);
    PauseChoice choice() const { return static_cast<PauseChoice>(chosen); }

    // The centre of a row on a screen of that size, and the row at a point (-1: none).
    static vec2 row_centre(int row, vec2 screen);
    static int row_at(vec2 point, vec2 screen);
    // The centre of the title's line, above the rows, and the panel's backing around the title and rows.
    static vec2 title_centre(vec2 screen);
    static BoundingBox box(vec2 screen);

    int chosen = 0;
};
