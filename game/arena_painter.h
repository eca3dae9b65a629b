#pragma once
#include <array>
#include <memory>
#include <vector>

#include "entities/body.h"
#include "entities/particles.h"
#include "render/sprite_batch.h"
#include "render/texture.h"

class TextureCatalogue;

// Paints the things of the arena: each body with its picture from the catalogue, placed, scaled, turned and
// tinted as the rules left it; bursts as red squares; hitboxes as translucent boxes on request.
class ArenaPainter {
public:
    explicit ArenaPainter(TextureCatalogue& catalogue);

    void paint(const Body& body, const mat3& projection);
    void paint(const ParticleEmitter& burst, const mat3& projection);
    void paint_hitboxes(const Body& body, const mat3& projection);

private:
    // The catalogue's texture of each arena picture, looked up once.
    std::array<Texture*, arena_picture_count> textures{};
    // Loaded the first time a hitbox is shown.
    std::shared_ptr<Texture> hitbox_picture;
    // The squares of the burst being painted (kept to reuse their memory).
    std::vector<BatchQuad> squares;
};
