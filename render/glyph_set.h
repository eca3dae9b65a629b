#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "geometry/math.h"
#include "render/gl_object.h"

// One rasterised glyph, a rectangle of its set's texture.
struct Character {
    uint32_t texture_id = 0;
    vec2 size;            // bitmap width and rows, in pixels
    vec2 bearing;         // from the pen to the bitmap's left edge, and the bitmap's top above the baseline
    uint32_t advance = 0; // pen advance in 1/64 pixel
    vec2 uv_min;          // the bitmap's top-left corner in the texture
    vec2 uv_max;          // and its bottom-right one
};

// The 128 ASCII glyphs of one font at one pixel size, packed into one texture (with empty texels between
// them, so that filtering never reaches a neighbour): a string of any length is one draw. Every text
// renderer of the same font and size shares one set, so a screen of many labels rasterises the font once.
class GlyphSet {
public:
    // The live set for this font and size, rasterised now when no renderer holds one. Ends the process
    // with status 1 when FreeType cannot start or the font cannot be opened.
    static std::shared_ptr<const GlyphSet> get(const std::string& font_name, unsigned int pixel_size);

    GlyphSet(const std::string& font_name, unsigned int pixel_size);
    GlyphSet(const GlyphSet&) = delete;
    GlyphSet& operator=(const GlyphSet&) = delete;

    // Bytes without a glyph (128-255, or a glyph that failed) give an empty glyph that draws nothing.
    const Character& operator[](char c) const
    {
        const auto code = static_cast<unsigned char>(c);
        return code < glyphs.size() ? glyphs[code] : empty;
    }
    size_t size() const { return glyphs.size(); }
    // The one texture all the glyphs are in.
    uint32_t texture() const { return atlas.get(); }

private:
    std::array<Character, 128> glyphs{};
    // The glyphs' texture, freed with the set.
    GlTexture atlas;
    Character empty{};
};
