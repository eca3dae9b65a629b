#include "render/text_renderer.h"

#include "render/gl.h"
#include "render/gl_object.h"

TextRenderer::TextRenderer(std::string font_name, unsigned int pixel_size)
{
    characters = GlyphSet::get(font_name, pixel_size);

    text_vao = make_gl_vertex_array();
    text_vbo = make_gl_buffer();
    glBindVertexArray(text_vao);
    glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 6 * 4, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);

    color = {1.f, 1.f, 1.f};
    scale = {1.f, -1.f};
    position = {0.f, 0.f};

    // A renderer whose program failed still exists; it just draws nothing useful.
    effect.load_from_file("shaders/text.vs.glsl", "shaders/text.fs.glsl");
}

void TextRenderer::draw(const mat3&) {}

void TextRenderer::draw_text(const mat3& projection, std::string text)
{
    reset_transform();
    apply_translation(position);
    apply_scale(scale);
    finish_transform();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(effect.program);
    glUniformMatrix3fv(effect.uniform_location("projection"), 1, GL_FALSE, &projection.c0.x);
    glUniformMatrix3fv(effect.uniform_location("transform"), 1, GL_FALSE, &transform.c0.x);
    glUniform3f(effect.uniform_location("textColor"), color.x, color.y, color.z);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(text_vao);

    // Every glyph's quad into one buffer, drawn at once from the set's texture. The pen works in the
    // renderer's local frame, with y up from the baseline.
    quads.clear();
    unsigned int x = 0;
    const float y = 0.f;
    for (const char c : text) {
        const Character& ch = (*characters)[c];
        const float xpos = static_cast<float>(x) + ch.bearing.x;
        const float ypos = y - (ch.size.y - ch.bearing.y);
        const float w = ch.size.x;
        const float h = ch.size.y;
        // Whole pixels: the fraction of the advance is dropped.
        x += ch.advance >> 6;
        if (w <= 0.f || h <= 0.f) {
            continue;
        }
        const vec2 a = ch.uv_min;
        const vec2 b = ch.uv_max;
        quads.insert(quads.end(), {xpos, ypos + h, a.x, a.y, xpos, ypos, a.x, b.y, xpos + w, ypos, b.x, b.y,
                                   xpos, ypos + h, a.x, a.y, xpos + w, ypos, b.x, b.y, xpos + w, ypos + h, b.x, a.y});
    }
    if (!quads.empty()) {
        glBindTexture(GL_TEXTURE_2D, characters->texture());
        glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
        // A fresh store each time: the driver need not wait for the last draw from the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)), quads.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size() / 4));
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

float TextRenderer::get_text_width(std::string text)
{
    if (text.empty()) {
        return 0.f;
    }
    unsigned int width = 0;
    for (const char c : text) {
        width += (*characters)[c].advance >> 6;
    }
    return static_cast<float>(width) + (*characters)[text.back()].size.x;
}

void TextRenderer::draw_text_with_shadow(const mat3& projection, const std::string& text)
{
    const vec3 own_color = color;
    const vec2 own_position = position;
    color = {0.f, 0.f, 0.f};
    position = {own_position.x + 2.f, own_position.y + 2.f};
    draw_text(projection, text);
    color = own_color;
    position = own_position;
    draw_text(projection, text);
}
