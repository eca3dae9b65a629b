#pragma once
#include <array>
#include <memory>

#include "render/renderable.h"
#include "render/texture.h"

class Sprite;

// A convex four-cornered shape placed relative to a sprite: what collides instead of the sprite's own
// rectangle, and, for debugging, a translucent box drawn over it.
class Hitbox : public Renderable {
public:
    bool init(vec2 translation, vec2 scale, float angle, Sprite* parent, Texture* size_texture);
    // Drawn in the sprite's own frame: it follows the sprite's position, scale and rotation.
    void draw(const mat3& projection) override;
    mat3 get_local_transform() const { return local_transform; }

    mat3 local_transform;
    // The size of the box drawn, fixed by init.
    vec2 quad_size;
    Sprite* parent = nullptr;
    vec3 color{1.f, 1.f, 1.f};

private:
    std::shared_ptr<Texture> picture;
};

// The picture every hitbox is drawn with, shared by all that have been drawn and freed with the last; null
// while none of them exists.
Texture* hitbox_texture();

// Four corners in world space, in the corner order of Sprite::get_vertices.
using Shape = std::array<vec2, 4>;
