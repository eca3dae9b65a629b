#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/glyph_set.h"
#include "render/renderable.h"
#include "render/sprite_batch.h"

// Draws strings in one font at one pixel size: each byte of a string is one textured quad along the
// baseline, from the 128 ASCII glyphs rasterised for that font and size (shared by all renderers). A
// string goes to the frame's sprite batch as one picture of the glyph set's texture.
class TextRenderer : public Renderable {
public:
    // Ends the process with status 1 when FreeType cannot start or the font cannot be opened.
    TextRenderer(std::string font_name, unsigned int pixel_size);
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Text is only drawn by draw_text.
    void draw(const mat3& projection) override;
    void draw_text(const mat3& projection, std::string text);
    // The text over a dark shadow two pixels down and right, readable on any picture.
    void draw_text_with_shadow(const mat3& projection, const std::string& text);
    // Width of the string at scale 1: whole-pixel advances plus the last glyph's bitmap width.
    float get_text_width(std::string_view text) const;
    // The length in bytes of the longest start of `text` that, with `ending` after it, is no wider than
    // `width`: one pass over the text, whatever its length. With an ending the width only grows with the
    // start, so any shorter start fits as well.
    size_t longest_start_fitting(std::string_view text, std::string_view ending, float width) const;

    void set_color(const vec3& c) { color = c; }
    // How opaque the text is drawn (1: fully), for words that fade out.
    void set_alpha(float a) { alpha = a; }
    void set_position(const vec2& p) { position = p; }
    void set_scale(const vec2& s) { scale = s; }

    std::shared_ptr<const GlyphSet> characters;
    vec3 color{1.f, 1.f, 1.f};
    float alpha = 1.f;
    // The quads of the string being drawn (kept to reuse its memory).
    std::vector<BatchQuad> quads;
    // The left end of the baseline.
    vec2 position{0.f, 0.f};
    // Glyph quads grow upwards from the baseline: the y flip turns them upright on the y-down screen.
    vec2 scale{1.f, -1.f};
};
