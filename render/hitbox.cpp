/*
 * Shares one hitbox picture through a weak pointer and adds boxes to the current sprite batch;
 * without a current batch nothing is drawn.
 */
#include "render/hitbox.h"

#include <cstdio>

#include "render/sprite_batch.h"

namespace {
// Not an owner: the holders own the picture together.
std::weak_ptr<Texture>& live_hitbox_texture()
{
    static std::weak_ptr<Texture> live;
    return live;
}
} // namespace

// The temporary owner ends with this statement, so the pointer stays good only while another
// holder keeps the picture.
Texture* hitbox_texture() { return live_hitbox_texture().lock().get(); }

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

void draw_hitbox(Texture* picture, vec2 size, const mat3& owner, const mat3& local, const mat3& projection)
{
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_picture(picture, size, projection, owner * local, vec3{1.f, 1.f, 1.f});
    }
}
