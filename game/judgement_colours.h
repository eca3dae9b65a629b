#pragma once
#include "geometry/math.h"
#include "rules/play_record.h"

// The colour of each judgement, the same on the marks at the rings, on the hit-error meter and in the
// results' chart, so a player learns one set: cyan for perfect, green for good, orange for bad, red for a circle let go.
inline constexpr vec3 perfect_colour{0.3f, 0.9f, 1.f};
inline constexpr vec3 good_colour{0.4f, 1.f, 0.4f};
inline constexpr vec3 bad_colour{1.f, 0.6f, 0.15f};
inline constexpr vec3 miss_colour{1.f, 0.25f, 0.25f};

inline constexpr vec3 grade_colour(Grade grade)
{
    switch (grade) {
    case Grade::perfect: return perfect_colour;
    case Grade::good: return good_colour;
    case Grade::bad: return bad_colour;
    }
    return bad_colour;
}
