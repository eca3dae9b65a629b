#include "render/hitbox.h"

#include <cstdio>

#include "render/sprite.h"
#include "render/sprite_batch.h"

namespace {
// Not an owner: the hitboxes own the picture together.
std::weak_ptr<Texture>& live_hitbox_texture()
{
    static std::weak_ptr<Texture> live;
    return live;
}
} // namespace

Texture* hitbox_texture() { return live_hitbox_texture().lock().get(); }

namespace {
// The picture every hitbox is drawn with, loaded when the first one is drawn: a hitbox that is never drawn
// (in a play without a window) needs no GL.
std::shared_ptr<Texture> shared_hitbox_picture()
{
    std::shared_ptr<Texture> picture = live_hitbox_texture().lock();
    if (picture == nullptr) {
        picture = std::make_shared<Texture>();
        if (!picture->load_from_file("data/textures/hitbox.png")) {
            std::fprintf(stderr, "Failed to load texture!");
        }
        live_hitbox_texture() = picture;
    }
    return picture;
}
} // namespace

bool Hitbox::init(vec2 translation, vec2 scale, float angle, Sprite* parent_sprite, Texture* size_texture)
{
    local_transform =
        identity_matrix() * translation_matrix(translation) * scale_matrix(scale) * rotation_matrix(angle);
    parent = parent_sprite;
    color = {1.f, 1.f, 1.f};
    const float w = size_texture != nullptr ? static_cast<float>(size_texture->width) : 0.f;
    const float h = size_texture != nullptr ? static_cast<float>(size_texture->height) : 0.f;
    quad_size = {w, h};
    return true;
}

void Hitbox::draw(const mat3& projection)
{
    reset_transform();
    apply_translation(parent->position);
    apply_scale(parent->scale);
    apply_rotation(parent->rotation);
    transform = transform * local_transform;
    finish_transform();
    if (SpriteBatch* batch = SpriteBatch::current()) {
        if (picture == nullptr) {
            picture = shared_hitbox_picture();
        }
        batch->add_picture(picture.get(), quad_size, projection, transform, color);
    }
}
