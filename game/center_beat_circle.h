#pragma once
#include "render/renderable.h"
#include "render/texture.h"

// One of the two target rings drawn around the ship: orange at 1.5 times its picture, blue at 2.
class CenterBeatCircle : public Renderable {
public:
    // Shows `picture` (the moving circles' own, not owned); false when it is missing or the quad cannot
    // be made.
    bool init(bool orange, Texture* picture);
    // Centred on `centre` (the ship), never turned; only the band around the clear middle is shaded.
    void draw(const mat3& projection) override;
    void destroy();

    Texture* texture = nullptr;
    // The picture's size, fixed by init.
    vec2 quad_size;
    vec2 scale{1.f, 1.f};
    vec2 centre;
};
