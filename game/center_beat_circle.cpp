#include "game/center_beat_circle.h"

#include <cstdio>

#include "game/gameplay_globals.h"
#include "render/textured_quad.h"

bool CenterBeatCircle::init(bool orange)
{
    if (!texture.is_valid()) {
        if (!texture.load_from_file(orange ? "data/textures/orange_moving_beat.png"
                                           : "data/textures/blue_moving_beat.png")) {
            std::fprintf(stderr, "Failed to load turtle texture!");
            return false;
        }
    }
    scale = orange ? vec2{1.5f, 1.5f} : vec2{2.f, 2.f};
    return build_textured_quad(*this, static_cast<float>(texture.width), static_cast<float>(texture.height));
}

void CenterBeatCircle::draw(const mat3& projection)
{
    // Centred on the ship wherever it is; never turned.
    reset_transform();
    apply_translation(player.position);
    apply_scale(scale);
    finish_transform();
    const vec3 color{1.f, 1.f, 1.f};
    draw_textured_quad(*this, texture.id, color, projection);
}

void CenterBeatCircle::destroy() { release_gl_objects(); }
