/*
 * Takes the quad's size from the picture in init, then rebuilds the transform from the current
 * centre and scale on each draw.
 */
#include "game/center_beat_circle.h"

#include <cstdio>

#include "render/sprite_batch.h"

bool CenterBeatCircle::init(bool orange, Texture* picture)
{
    texture = picture;
    if (texture == nullptr || !texture->is_valid()) {
        std::fprintf(stderr, "Failed to load turtle texture!");
        return false;
    }
    scale = orange ? vec2{1.5f, 1.5f} : vec2{2.f, 2.f};
    // The quad keeps the picture's own size and the transform scales it: 100 pixels wide at 1.5
    // spans 150.
    quad_size = {static_cast<float>(texture->width), static_cast<float>(texture->height)};
    return true;
}

void CenterBeatCircle::draw(const mat3& projection)
{
    reset_transform();
    apply_translation(centre);
    apply_scale(scale);
    finish_transform();
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_picture(texture, quad_size, projection, transform, {1.f, 1.f, 1.f}, true);
    }
}

void CenterBeatCircle::destroy() { quad_size = {0.f, 0.f}; }
