/*
 * Builds and draws a four-corner textured rectangle from the buffers, vertex array and effect held
 * by a Renderable. Building uploads fixed geometry once and loads the shaders; drawing sets the
 * blend state, vertex layout, texture and uniforms again each time, so it relies on no state left
 * by an earlier draw. The build must have succeeded before the first draw.
 */
#include "render/textured_quad.h"

#include <cstddef>

#include "render/gl.h"
#include "render/gl_errors.h"

bool build_textured_quad(Renderable& drawable, float width, float height)
{
    // Half extents put the origin at the centre: a width of 100 gives x from -50 to 50.
    const float wr = width * 0.5f;
    const float hr = height * 0.5f;
    // y points down on screen, so vertex 0 is the bottom-left corner and carries the last image row.
    const TexturedVertex vertices[4] = {
        {{-wr, +hr, -0.01f}, {0.f, 1.f}},
        {{+wr, +hr, -0.01f}, {1.f, 1.f}},
        {{+wr, -hr, -0.01f}, {1.f, 0.f}},
        {{-wr, -hr, -0.01f}, {0.f, 0.f}},
    };
    // Two triangles sharing the diagonal from bottom right (1) to top left (3).
    const uint16_t indices[6] = {0, 3, 1, 1, 3, 2};

    // Clears errors left by earlier GL calls, so the check below reports only this build's.
    gl_flush_errors();
    drawable.vbo = make_gl_buffer();
    glBindBuffer(GL_ARRAY_BUFFER, drawable.vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    drawable.ibo = make_gl_buffer();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, drawable.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    drawable.vao = make_gl_vertex_array();

    if (gl_has_errors()) {
        return false;
    }
    return drawable.effect.load_from_file("shaders/textured.vs.glsl", "shaders/textured.fs.glsl");
}

void draw_textured_quad(const Renderable& drawable, uint32_t texture, const vec3& color, const mat3& projection)
{
    const GLuint program = drawable.effect.program;
    glUseProgram(program);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);

    const GLint transform_uloc = drawable.effect.uniform_location("transform");
    const GLint color_uloc = drawable.effect.uniform_location("fcolor");
    const GLint projection_uloc = drawable.effect.uniform_location("projection");

    glBindVertexArray(drawable.vao);
    // The attribute pointers below record whichever array buffer is bound when they are set, so
    // this binding has to come first.
    glBindBuffer(GL_ARRAY_BUFFER, drawable.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, drawable.ibo);

    const GLint in_position_loc = drawable.effect.attribute_location("in_position");
    const GLint in_texcoord_loc = drawable.effect.attribute_location("in_texcoord");
    glEnableVertexAttribArray(in_position_loc);
    glEnableVertexAttribArray(in_texcoord_loc);
    glVertexAttribPointer(in_position_loc, 3, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), nullptr);
    glVertexAttribPointer(in_texcoord_loc, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                          reinterpret_cast<const void*>(offsetof(TexturedVertex, texcoord)));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);

    // Passing the address of the first column's x hands GL all nine floats, column by column; the
    // program must already be in use for uniforms to reach it.
    glUniformMatrix3fv(transform_uloc, 1, GL_FALSE, &drawable.transform.c0.x);
    glUniform3fv(color_uloc, 1, &color.x);
    glUniformMatrix3fv(projection_uloc, 1, GL_FALSE, &projection.c0.x);

    // With an index buffer bound, the null pointer means byte offset 0 into it; the type matches
    // the uint16_t indices.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}
