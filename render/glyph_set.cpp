#include "render/glyph_set.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "render/font_path.h"
#include "render/gl.h"
#include "render/gl_object.h"

std::shared_ptr<const GlyphSet> GlyphSet::get(const std::string& font_name, unsigned int pixel_size)
{
    // Weak: a set lives as long as some renderer uses it, so its textures go with the last label.
    static std::map<std::pair<std::string, unsigned int>, std::weak_ptr<const GlyphSet>> live_sets;
    std::weak_ptr<const GlyphSet>& slot = live_sets[{font_name, pixel_size}];
    if (auto existing = slot.lock()) {
        return existing;
    }
    auto fresh = std::make_shared<const GlyphSet>(font_name, pixel_size);
    slot = fresh;
    return fresh;
}

GlyphSet::GlyphSet(const std::string& font_name, unsigned int pixel_size)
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

    for (int code = 0; code < static_cast<int>(glyphs.size()); ++code) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
            std::printf("ERROR::FREETYTPE: Failed to load Glyph");
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        GlTexture& texture = textures[static_cast<size_t>(code)];
        texture = make_gl_texture();
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(glyph->bitmap.width),
                     static_cast<GLsizei>(glyph->bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE, glyph->bitmap.buffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        glyphs[static_cast<size_t>(code)] =
            Character{texture.get(),
                      {static_cast<float>(glyph->bitmap.width), static_cast<float>(glyph->bitmap.rows)},
                      {static_cast<float>(glyph->bitmap_left), static_cast<float>(glyph->bitmap_top)},
                      static_cast<uint32_t>(glyph->advance.x)};
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
