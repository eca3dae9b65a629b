/*
 * Rasterises the 128 ASCII glyphs of a font with FreeType, packs them into one texture and hands
 * the set out through a map of weak pointers. The constructor works in two passes: the first
 * renders each glyph and gives it a place, the second copies the bitmaps into the texels, since
 * the texture's height is known only after the last glyph is placed. A GL context must be current
 * when a set is built.
 */
#include "render/glyph_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "render/font_path.h"
#include "render/gl.h"
#include "render/gl_object.h"

std::shared_ptr<const GlyphSet> GlyphSet::get(const std::string& font_name, unsigned int pixel_size)
{
    // Weak: a set lives as long as some renderer uses it, so its textures go with the last label.
    static std::map<std::pair<std::string, unsigned int>, std::weak_ptr<const GlyphSet>> live_sets;
    // A new key gets an empty weak pointer and a dropped set leaves an expired one; lock() gives
    // null for both, so both lead to a fresh set in the same slot.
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
    // Width 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, pixel_size);

    // Each glyph's bitmap, then all of them packed in rows of one texture.
    struct Bitmap {
        int width = 0;
        int rows = 0;
        std::vector<unsigned char> pixels;
        int x = 0;
        int y = 0;
    };
    std::array<Bitmap, 128> bitmaps{};
    constexpr int atlas_width = 1024;
    constexpr int gap = 2;
    int pen_x = gap;
    int pen_y = gap;
    int row_height = 0;
    for (int code = 0; code < static_cast<int>(glyphs.size()); ++code) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
            std::printf("ERROR::FREETYTPE: Failed to load Glyph");
            continue;
        }
        // The face has one glyph slot, overwritten by the next load, so the pixels are copied out
        // here.
        const FT_GlyphSlot glyph = face->glyph;
        Bitmap& bitmap = bitmaps[static_cast<size_t>(code)];
        bitmap.width = static_cast<int>(glyph->bitmap.width);
        bitmap.rows = static_cast<int>(glyph->bitmap.rows);
        for (int r = 0; r < bitmap.rows; ++r) {
            // Rows start pitch bytes apart, which can be more than the width; copying row by row
            // drops the padding.
            const unsigned char* row = glyph->bitmap.buffer + static_cast<ptrdiff_t>(r) * glyph->bitmap.pitch;
            bitmap.pixels.insert(bitmap.pixels.end(), row, row + bitmap.width);
        }
        // Starts a new row when the glyph and its gap would pass the right edge: at pen_x 1000 a
        // glyph 30 wide needs 1032 of 1024, so it goes to x 2, below the tallest glyph of the row
        // just ended.
        if (pen_x + bitmap.width + gap > atlas_width) {
            pen_x = gap;
            pen_y += row_height + gap;
            row_height = 0;
        }
        bitmap.x = pen_x;
        bitmap.y = pen_y;
        pen_x += bitmap.width + gap;
        row_height = std::max(row_height, bitmap.rows);
        glyphs[static_cast<size_t>(code)] =
            Character{0,
                      {static_cast<float>(glyph->bitmap.width), static_cast<float>(glyph->bitmap.rows)},
                      {static_cast<float>(glyph->bitmap_left), static_cast<float>(glyph->bitmap_top)},
                      static_cast<uint32_t>(glyph->advance.x),
                      {},
                      {}};
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // With a single row 20 high this is 2 + 20 + 2 = 24, which leaves a clear border below the
    // last row too.
    const int atlas_height = pen_y + row_height + gap;
    std::vector<unsigned char> texels(static_cast<size_t>(atlas_width) * static_cast<size_t>(atlas_height), 0);
    for (size_t code = 0; code < bitmaps.size(); ++code) {
        const Bitmap& bitmap = bitmaps[code];
        for (int r = 0; r < bitmap.rows; ++r) {
            std::copy_n(bitmap.pixels.begin() + static_cast<ptrdiff_t>(r) * bitmap.width, bitmap.width,
                        texels.begin() + static_cast<ptrdiff_t>(bitmap.y + r) * atlas_width + bitmap.x);
        }
        // A glyph that failed to load has a zero-sized bitmap, so its two corners coincide and it
        // covers nothing.
        Character& ch = glyphs[code];
        ch.uv_min = {static_cast<float>(bitmap.x) / atlas_width,
                     static_cast<float>(bitmap.y) / static_cast<float>(atlas_height)};
        ch.uv_max = {static_cast<float>(bitmap.x + bitmap.width) / atlas_width,
                     static_cast<float>(bitmap.y + bitmap.rows) / static_cast<float>(atlas_height)};
    }

    // Single bytes, tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    atlas = make_gl_texture();
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, atlas_width, atlas_height, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Read as white with the coverage as alpha: the sprite batch tints it like any picture.
    const GLint white_with_coverage[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The texture's name exists only now; the first pass stored 0.
    for (Character& ch : glyphs) {
        ch.texture_id = atlas.get();
    }
}
