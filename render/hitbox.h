#pragma once
#include <memory>

#include "geometry/math.h"
#include "render/texture.h"

// The picture hitboxes are shown with (a translucent box), loaded when first asked for and shared by all
// who hold it: a play that never shows hitboxes needs none. Null when it cannot be read.
std::shared_ptr<Texture> shared_hitbox_picture();
// The shared picture while someone holds it; null otherwise.
Texture* hitbox_texture();

// Shows one hitbox: the box picture `size` large, placed by `owner` (its owner's translation, scale and turn)
// times the hitbox's own placement.
void draw_hitbox(Texture* picture, vec2 size, const mat3& owner, const mat3& local, const mat3& projection);
