#pragma once
#include <array>

#include "render/renderable.h"
#include "render/texture.h"

// A textured rectangle the size of its texture, centred on its position, scaled and rotated, tinted by
// its colour. It shows a texture but does not own it. Its quad takes the texture's size when it is
// initialised, and keeps it.
class Sprite : public Renderable {
public:
    explicit Sprite(Texture* texture = nullptr) : texture(texture) {}

    // Hands the picture to the frame's sprite batch.
    void draw(const mat3& projection) override;
    // Takes the texture's size for the quad; a sprite never initialised draws nothing.
    virtual bool init();
    virtual void set_position(const vec2& p) { position = p; }
    virtual void set_scale(const vec2& s) { scale = s; }

    // Forgets the quad; the sprite can be initialised again afterwards.
    void destroy();

    vec2& get_position() { return position; }
    vec2& get_scale() { return scale; }
    float get_rotation() const { return rotation; }
    void set_rotation(float r) { rotation = r; }
    // Changes the picture only: the quad keeps the size fixed by init.
    void set_texture(Texture* t) { texture = t; }

    // The quad's corners relative to position: scaled first, then rotated; mirroring is ignored.
    std::array<vec2, 4> get_vertices() const;
    BoundingBox get_bounding_box() const;

    vec2 position;
    vec2 scale{1.f, 1.f};
    float rotation = 0.f;
    Texture* texture = nullptr;
    vec3 color{1.f, 1.f, 1.f};
    // The size of the quad drawn, fixed by init (0 by 0 before).
    vec2 quad_size;
    // Drawn as the band around the picture's clear middle (a ring): the middle is never shaded.
    bool drawn_as_ring = false;
};
