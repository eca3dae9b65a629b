/*
 * Turns the state of bodies and bursts into draw calls on the current sprite batch, changing
 * nothing in the arena. Textures are resolved once at construction, so painting a body costs only
 * an array lookup by its picture. Without a current batch, bodies and bursts are skipped.
 */
#include "game/arena_painter.h"

#include "render/hitbox.h"
#include "render/texture_catalogue.h"

namespace {
// The rightmost matrix acts first: the picture is turned, then scaled along the screen axes, then
// moved. Swapping scale and rotation would change how mirrored or unevenly scaled bodies look.
mat3 placement_of(const Body& body)
{
    return identity_matrix() * translation_matrix(body.position) * scale_matrix(body.scale) *
           rotation_matrix(body.rotation);
}
} // namespace

ArenaPainter::ArenaPainter(TextureCatalogue& catalogue)
{
    // Entry 0 is never looked up and stays null, which makes paint skip bodies with that picture.
    for (int i = 1; i < arena_picture_count; ++i) {
        textures[static_cast<size_t>(i)] = catalogue.get(look_of(static_cast<ArenaPicture>(i)).name);
    }
}

void ArenaPainter::paint(const Body& body, const mat3& projection)
{
    Texture* texture = textures[static_cast<size_t>(body.picture)];
    SpriteBatch* batch = SpriteBatch::current();
    if (texture == nullptr || batch == nullptr) {
        return;
    }
    batch->add_picture(texture, body.size(), projection, placement_of(body), body.color, body.drawn_as_ring);
}

void ArenaPainter::paint(const ParticleEmitter& burst, const mat3& projection)
{
    SpriteBatch* batch = SpriteBatch::current();
    if (burst.alive_count < 1 || batch == nullptr) {
        return;
    }
    squares.clear();
    // Live particles fill the front slots, so later ones are stale. A size 5 particle at (100,
    // 100) spans 97.5 to 102.5 on both axes.
    for (int i = 0; i < burst.alive_count; ++i) {
        const Particle& p = burst.particles[static_cast<size_t>(i)];
        const vec2 half{p.size * 0.5f, p.size * 0.5f};
        squares.push_back({p.position - half, p.position + half, {0.5f, 0.5f}, {0.5f, 0.5f}});
    }
    batch->add_quads(batch->white_texture(), squares, projection, identity_matrix(), {1.f, 0.f, 0.f, 1.f});
}

void ArenaPainter::paint_hitboxes(const Body& body, const mat3& projection)
{
    if (body.hitboxes.empty()) {
        return;
    }
    if (hitbox_picture == nullptr) {
        hitbox_picture = shared_hitbox_picture();
    }
    for (const Hitbox& hitbox : body.hitboxes) {
        draw_hitbox(hitbox_picture.get(), body.size(), placement_of(body), hitbox.local_transform, projection);
    }
}
