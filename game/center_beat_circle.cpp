#include "game/center_beat_circle.h"

#include <cstdio>

#include "render/textured_quad.h"

bool CenterBeatCircle::init(bool orange, Texture* picture)
{
    texture = picture;
    if (texture == nullptr || !texture->is_valid()) {
        std::fprintf(stderr, "Failed to load turtle texture!");
        return false;
    }
    scale = orange ? vec2{1.5f, 1.5f} : vec2{2.f, 2.f};
    return build_textured_quad(*this, static_cast<float>(texture->width), static_cast<float>(texture->height));
}

void CenterBeatCircle::draw(const mat3& projection)
{
    reset_transform();
    apply_translation(centre);
    apply_scale(scale);
    finish_transform();
    const vec3 color{1.f, 1.f, 1.f};
    draw_textured_quad(*this, texture != nullptr ? texture->id.get() : 0u, color, projection);
}

void CenterBeatCircle::destroy() { release_gl_objects(); }
