/*
 * Fixes the quad's size in init; each draw then rebuilds the transform and queues the quad with
 * the current batch.
 */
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
    // Drops any tint set before init.
    color = {1.f, 1.f, 1.f};
    quad_size = texture_size(texture);
    return true;
}

void Sprite::draw(const mat3& projection)
{
    reset_transform();
    // Goes first, so that scale and rotation leave the centre at position.
    apply_translation(position);
    apply_scale(scale);
    apply_rotation(rotation);
    finish_transform();
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_picture(texture, quad_size, projection, transform, color, drawn_as_ring);
    }
}

// add_picture skips a zero-sized quad, so nothing shows until init runs again.
void Sprite::destroy() { quad_size = {0.f, 0.f}; }

// Follows the texture's present size, not quad_size.
std::array<vec2, 4> Sprite::get_vertices() const { return turned_corners(texture_size(texture), scale, rotation); }

BoundingBox Sprite::get_bounding_box() const { return box_around(get_vertices(), position); }
