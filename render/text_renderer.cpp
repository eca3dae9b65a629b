#include "render/text_renderer.h"

#include <cstdio>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "render/font_path.h"
#include "render/gl.h"
#include "render/gl_object.h"

TextRenderer::TextRenderer(std::string font_name, unsigned int pixel_size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::printf("ERROR::FREETYPE: Could not init FreeType Library\n");
        std::exit(1);
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, font_path(font_name).c_str(), 0, &face) != 0) {
        std::printf("ERROR::FREETYPE: Failed to load font:\n%s\n", font_name.c_str());
        std::exit(1);
    }
    FT_Set_Pixel_Sizes(face, 0, pixel_size);

    // Glyph bitmaps are tightly packed single bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    for (int code = 0; code < 128; ++code) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
            std::printf("ERROR::FREETYTPE: Failed to load Glyph");
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(glyph->bitmap.width),
                     static_cast<GLsizei>(glyph->bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE, glyph->bitmap.buffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        characters.insert({static_cast<char>(code),
                           Character{texture,
                                     {static_cast<float>(glyph->bitmap.width), static_cast<float>(glyph->bitmap.rows)},
                                     {static_cast<float>(glyph->bitmap_left), static_cast<float>(glyph->bitmap_top)},
                                     static_cast<uint32_t>(glyph->advance.x)}});
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    glGenVertexArrays(1, &text_vao);
    glGenBuffers(1, &text_vbo);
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

TextRenderer::~TextRenderer()
{
    if (!gl_context_alive()) {
        return;
    }
    for (const auto& [code, ch] : characters) {
        if (ch.texture_id != 0) {
            glDeleteTextures(1, &ch.texture_id);
        }
    }
    glDeleteBuffers(1, &text_vbo);
    glDeleteVertexArrays(1, &text_vao);
    effect.release();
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
    glUniformMatrix3fv(glGetUniformLocation(effect.program, "projection"), 1, GL_FALSE, &projection.c0.x);
    glUniformMatrix3fv(glGetUniformLocation(effect.program, "transform"), 1, GL_FALSE, &transform.c0.x);
    glUniform3f(glGetUniformLocation(effect.program, "textColor"), color.x, color.y, color.z);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(text_vao);

    // The pen works in the renderer's local frame, with y up from the baseline.
    unsigned int x = 0;
    const float y = 0.f;
    for (const char c : text) {
        // Bytes without a glyph (128-255, or a glyph that failed) get an empty entry and draw nothing.
        const Character& ch = characters[c];
        const float xpos = static_cast<float>(x) + ch.bearing.x;
        const float ypos = y - (ch.size.y - ch.bearing.y);
        const float w = ch.size.x;
        const float h = ch.size.y;
        const float vertices[6][4] = {
            {xpos, ypos + h, 0.f, 0.f}, {xpos, ypos, 0.f, 1.f},     {xpos + w, ypos, 1.f, 1.f},
            {xpos, ypos + h, 0.f, 0.f}, {xpos + w, ypos, 1.f, 1.f}, {xpos + w, ypos + h, 1.f, 0.f},
        };
        glBindTexture(GL_TEXTURE_2D, ch.texture_id);
        glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        // Whole pixels: the fraction of the advance is dropped.
        x += ch.advance >> 6;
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
        width += characters[c].advance >> 6;
    }
    return static_cast<float>(width) + characters[text.back()].size.x;
}
