#include "render/hitbox.h"

#include <cstdio>

#include "render/sprite.h"
#include "render/textured_quad.h"

namespace {
Texture* shared_hitbox_texture = nullptr;
}

Texture* hitbox_texture() { return shared_hitbox_texture; }

Hitbox::Hitbox()
{
    if (shared_hitbox_texture == nullptr) {
        // Kept for the whole run, like the catalogue's pictures.
        shared_hitbox_texture = new Texture();
        if (!shared_hitbox_texture->load_from_file("data/textures/hitbox.png")) {
            std::fprintf(stderr, "Failed to load texture!");
        }
    }
}

bool Hitbox::init(vec2 translation, vec2 scale, float angle, Sprite* parent_sprite, Texture* size_texture)
{
    local_transform = identity_matrix() * translation_matrix(translation) * scale_matrix(scale) * rotation_matrix(angle);
    parent = parent_sprite;
    color = {1.f, 1.f, 1.f};
    const float w = size_texture != nullptr ? static_cast<float>(size_texture->width) : 0.f;
    const float h = size_texture != nullptr ? static_cast<float>(size_texture->height) : 0.f;
    return build_textured_quad(*this, w, h);
}

void Hitbox::draw(const mat3& projection)
{
    reset_transform();
    apply_translation(parent->position);
    apply_scale(parent->scale);
    apply_rotation(parent->rotation);
    transform = transform * local_transform;
    finish_transform();
    draw_textured_quad(*this, shared_hitbox_texture->id, color, projection);
}
