#include "render/text_renderer.h"

TextRenderer::TextRenderer(std::string font_name, unsigned int pixel_size)
{
    characters = GlyphSet::get(font_name, pixel_size);
    color = {1.f, 1.f, 1.f};
    scale = {1.f, -1.f};
    position = {0.f, 0.f};
}

void TextRenderer::draw(const mat3&) {}

void TextRenderer::draw_text(const mat3& projection, std::string text)
{
    SpriteBatch* batch = SpriteBatch::current();
    if (batch == nullptr) {
        return;
    }
    reset_transform();
    apply_translation(position);
    apply_scale(scale);
    finish_transform();

    // Every glyph's quad, handed over as one picture of the set's texture. The pen works in the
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
        // The bitmap's top row is at the top of the quad, which is up in this frame.
        quads.push_back({{xpos, ypos}, {xpos + w, ypos + h}, {ch.uv_min.x, ch.uv_max.y}, {ch.uv_max.x, ch.uv_min.y}});
    }
    batch->add_quads(characters->texture(), quads, projection, transform, {color.x, color.y, color.z, alpha});
}

float TextRenderer::get_text_width(std::string_view text) const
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

size_t TextRenderer::longest_start_fitting(std::string_view text, std::string_view ending, float width) const
{
    // The width of a start and the ending is the start's advances plus the ending's own width.
    const float ending_width = get_text_width(ending);
    unsigned int advances = 0;
    size_t longest = 0;
    for (size_t length = 0; length <= text.size(); ++length) {
        float start_width = ending_width;
        if (length > 0) {
            const Character& last = (*characters)[text[length - 1]];
            advances += last.advance >> 6;
            start_width += static_cast<float>(advances) + (ending.empty() ? last.size.x : 0.f);
        }
        if (start_width <= width) {
            longest = length;
        } else if (!ending.empty()) {
            break;
        }
    }
    return longest;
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
