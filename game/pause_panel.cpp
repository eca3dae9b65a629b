/*
 * Works out the pause panel's selection and layout from the labels and the screen size; row_centre
 * is the base that hit testing, the title and the backing build on.
 */
#include "game/pause_panel.h"

#include <cmath>

void PausePanel::move(int rows)
{
    const int count = static_cast<int>(labels.size());
    // In C++ the remainder of a negative is negative, so count is added: from row 0, up gives -1,
    // then 2.
    chosen = ((chosen + rows) % count + count) % count;
}

vec2 PausePanel::row_centre(int row, vec2 screen)
{
    // With three rows the middle is 1, so the rows sit at -70, 0 and 70 from the screen's centre.
    const float middle = static_cast<float>(labels.size() - 1) / 2.f;
    return {screen.x / 2.f, screen.y / 2.f + (static_cast<float>(row) - middle) * row_height};
}

int PausePanel::row_at(vec2 point, vec2 screen)
{
    for (int row = 0; row < static_cast<int>(labels.size()); ++row) {
        const vec2 centre = row_centre(row, screen);
        // Edges count as inside, so a point on the border of two rows goes to the upper one.
        if (std::fabs(point.x - centre.x) <= row_width / 2.f && std::fabs(point.y - centre.y) <= row_height / 2.f) {
            return row;
        }
    }
    return -1;
}

vec2 PausePanel::title_centre(vec2 screen)
{
    const vec2 first = row_centre(0, screen);
    return {first.x, first.y - 1.2f * row_height};
}

BoundingBox PausePanel::box(vec2 screen)
{
    const float margin = 30.f;
    const vec2 top = title_centre(screen);
    const vec2 last = row_centre(static_cast<int>(labels.size()) - 1, screen);
    return {top.x - row_width / 2.f - margin, top.y - row_height / 2.f - margin / 2.f, top.x + row_width / 2.f + margin,
            last.y + row_height / 2.f + margin};
}
