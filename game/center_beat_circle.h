#pragma once
#include "render/renderable.h"
#include "render/texture.h"

// One of the two target rings drawn around the ship: orange at 1.5 times its picture, blue at 2.
class CenterBeatCircle : public Renderable {
public:
    // Loads its picture once per process; false when the picture or the quad cannot be made.
    bool init(bool orange);
    void draw(const mat3& projection) override;
    void destroy();

    Texture texture;
    vec2 scale{1.f, 1.f};
};
