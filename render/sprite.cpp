#include "render/sprite.h"

#include <algorithm>
#include <cmath>

#include "render/sprite_batch.h"

namespace {

// A missing texture gives an empty quad, like a picture that failed to load.
vec2 texture_size(const Texture* texture)
{
    if (texture == nullptr) {
        return {0.f, 0.f};
    }
    return {static_cast<float>(texture->width), static_cast<float>(texture->height)};
}

} // namespace

bool Sprite::init()
{
    color = {1.f, 1.f, 1.f};
    quad_size = texture_size(texture);
    return true;
}

void Sprite::draw(const mat3& projection)
{
    reset_transform();
    apply_translation(position);
    apply_scale(scale);
    apply_rotation(rotation);
    finish_transform();
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_picture(texture, quad_size, projection, transform, color, drawn_as_ring);
    }
}

void Sprite::destroy() { quad_size = {0.f, 0.f}; }

std::array<vec2, 4> Sprite::get_vertices() const
{
    const vec2 size = texture_size(texture);
    const float hw = std::fabs(scale.x) * size.x * 0.5f;
    const float hh = std::fabs(scale.y) * size.y * 0.5f;
    std::array<vec2, 4> corners = {vec2{-hw, -hh}, vec2{+hw, -hh}, vec2{+hw, +hh}, vec2{-hw, +hh}};
    for (vec2& corner : corners) {
        corner = rotate(corner, rotation);
    }
    return corners;
}

BoundingBox Sprite::get_bounding_box() const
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
