#include "entities/body.h"

#include <algorithm>
#include <cmath>

bool Body::init()
{
    color = {1.f, 1.f, 1.f};
    return true;
}

void Body::add_hitbox(vec2 translation, vec2 hitbox_scale, float angle)
{
    hitboxes.push_back(
        {identity_matrix() * translation_matrix(translation) * scale_matrix(hitbox_scale) * rotation_matrix(angle)});
}

std::array<vec2, 4> Body::get_vertices() const
{
    const vec2 full = size();
    const float hw = std::fabs(scale.x) * full.x * 0.5f;
    const float hh = std::fabs(scale.y) * full.y * 0.5f;
    std::array<vec2, 4> corners = {vec2{-hw, -hh}, vec2{+hw, -hh}, vec2{+hw, +hh}, vec2{-hw, +hh}};
    for (vec2& corner : corners) {
        corner = rotate(corner, rotation);
    }
    return corners;
}

BoundingBox Body::get_bounding_box() const
{
    BoundingBox box{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const vec2& corner : get_vertices()) {
        const vec2 p = corner + position;
        box.min_x = std::min(box.min_x, p.x);
        box.min_y = std::min(box.min_y, p.y);
        box.max_x = std::max(box.max_x, p.x);
        box.max_y = std::max(box.max_y, p.y);
    }
    return box;
}
