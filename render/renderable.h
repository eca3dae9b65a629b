#pragma once
#include "geometry/math.h"

// Everything the game shows: drawn with the screen's projection, placed by a model matrix. Drawables own
// no GL objects: they hand what they show to the frame's sprite batch.
class Renderable {
public:
    Renderable() = default;
    virtual ~Renderable() = default;
    Renderable(Renderable&&) = default;
    Renderable& operator=(Renderable&&) = default;
    virtual void draw(const mat3& projection) = 0;

    mat3 transform;

protected:
    // The model matrix is built right to left: each step multiplies on the right.
    void reset_transform();
    void apply_translation(vec2 v);
    void apply_scale(vec2 v);
    void apply_rotation(float angle);
    void finish_transform();
};
