#include "render/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/gl.h"
#include "render/gl_errors.h"

namespace {

// A missing texture gives an empty quad, like a picture that failed to load.
vec2 texture_size(const Texture* texture)
{
    if (texture == nullptr) {
        return {0.f, 0.f};
    }
    return {static_cast<float>(texture->width), static_cast<float>(texture->height)};
}

} // namespace

bool Sprite::init()
{
    color = {1.f, 1.f, 1.f};
    const vec2 size = texture_size(texture);
    const float wr = size.x * 0.5f;
    const float hr = size.y * 0.5f;

    // y points down on screen, so vertex 0 is the bottom-left corner and carries the last image row.
    const TexturedVertex vertices[4] = {
        {{-wr, +hr, -0.01f}, {0.f, 1.f}},
        {{+wr, +hr, -0.01f}, {1.f, 1.f}},
        {{+wr, -hr, -0.01f}, {1.f, 0.f}},
        {{-wr, -hr, -0.01f}, {0.f, 0.f}},
    };
    const uint16_t indices[6] = {0, 3, 1, 1, 3, 2};

    gl_flush_errors();
    vbo = make_gl_buffer();
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    ibo = make_gl_buffer();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    vao = make_gl_vertex_array();

    if (gl_has_errors()) {
        return false;
    }
    return effect.load_from_file("shaders/textured.vs.glsl", "shaders/textured.fs.glsl");
}

void Sprite::draw(const mat3& projection)
{
    reset_transform();
    apply_translation(position);
    apply_scale(scale);
    apply_rotation(rotation);
    finish_transform();

    glUseProgram(effect.program);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);

    const GLint transform_uloc = glGetUniformLocation(effect.program, "transform");
    const GLint color_uloc = glGetUniformLocation(effect.program, "fcolor");
    const GLint projection_uloc = glGetUniformLocation(effect.program, "projection");

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);

    const GLint in_position_loc = glGetAttribLocation(effect.program, "in_position");
    const GLint in_texcoord_loc = glGetAttribLocation(effect.program, "in_texcoord");
    glEnableVertexAttribArray(in_position_loc);
    glEnableVertexAttribArray(in_texcoord_loc);
    glVertexAttribPointer(in_position_loc, 3, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), nullptr);
    glVertexAttribPointer(in_texcoord_loc, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                          reinterpret_cast<const void*>(offsetof(TexturedVertex, texcoord)));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->id : 0);

    glUniformMatrix3fv(transform_uloc, 1, GL_FALSE, &transform.c0.x);
    glUniform3fv(color_uloc, 1, &color.x);
    glUniformMatrix3fv(projection_uloc, 1, GL_FALSE, &projection.c0.x);

    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}

void Sprite::destroy()
{
    vbo.reset();
    ibo.reset();
    vao.reset();
    effect.release();
}

std::array<vec2, 4> Sprite::get_vertices() const
{
    const vec2 size = texture_size(texture);
    const float hw = std::fabs(scale.x) * size.x * 0.5f;
    const float hh = std::fabs(scale.y) * size.y * 0.5f;
    std::array<vec2, 4> corners = {vec2{-hw, -hh}, vec2{+hw, -hh}, vec2{+hw, +hh}, vec2{-hw, +hh}};
    for (vec2& corner : corners) {
        corner = rotate(corner, rotation);
    }
    return corners;
}

BoundingBox Sprite::get_bounding_box() const
{
    BoundingBox box{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const vec2& corner : get_vertices()) {
        const vec2 p = corner + position;
        box.min_x = std::min(box.min_x, p.x);
        box.min_y = std::min(box.min_y, p.y);
        box.max_x = std::max(box.max_x, p.x);
        box.max_y = std::max(box.max_y, p.y);
    }
    return box;
}
