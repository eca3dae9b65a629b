#pragma once
#include <vector>

#include "geometry/math.h"

struct DecodedPicture;

// Where a picture can show anything, so that drawing it never shades texels that are clear all around:
// the rectangle its visible texels lie in and, for a ring with a clear middle, the band between an inner
// and an outer polygon. Both are in texture coordinates (0..1, v down) and reach one texel past the last
// visible texel, as far as linear filtering can carry colour, so a picture drawn inside them looks exactly
// as the whole quad would.
struct PictureOutline {
    vec2 visible_min{0.f, 0.f};
    vec2 visible_max{1.f, 1.f};
    // Inner and outer points in turn, around the ring; empty when the middle is not clear.
    std::vector<vec2> ring;
};

// The outline of a decoded picture; an empty picture shows the whole quad.
PictureOutline outline_of(const DecodedPicture& picture);
