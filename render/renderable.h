#pragma once
#include <cstdint>

#include "render/effect.h"
#include "render/gl_object.h"
#include "render/math.h"

// Everything the game shows: a vertex array, two buffers, one shader program and a model matrix,
// drawn with the screen's projection. It owns its GL objects: they move with it and go with it.
class Renderable {
public:
    Renderable() = default;
    virtual ~Renderable() = default;
    Renderable(Renderable&&) = default;
    Renderable& operator=(Renderable&&) = default;
    virtual void draw(const mat3& projection) = 0;

    GlVertexArray vao;
    GlBuffer vbo;
    GlBuffer ibo;
    Effect effect;
    mat3 transform;

    // Frees the quad and lets go of the program; the drawable can be built again afterwards.
    void release_gl_objects();

protected:
    // The model matrix is built right to left: each step multiplies on the right.
    void reset_transform();
    void apply_translation(vec2 v);
    void apply_scale(vec2 v);
    void apply_rotation(float angle);
    void finish_transform();
};

// The vertex layout of every textured quad: 20 bytes, tightly packed.
struct TexturedVertex {
    vec3 position;
    vec2 texcoord;
};
static_assert(sizeof(TexturedVertex) == 20);
