/*
 * Draws a box with a text over it and keeps the two moving and scaling together. The label
 * renderer is made in init, so placing, scaling, colouring or drawing must come after it.
 */
#include "screens/button.h"

bool Button::init(std::string font, std::string text)
{
    label_renderer = std::make_unique<TextRenderer>(std::move(font), 48);
    label_renderer->set_color({1.f, 1.f, 1.f});
    label = std::move(text);
    return Sprite::init();
}

void Button::destroy()
{
    label_renderer.reset();
    Sprite::destroy();
}

void Button::set_position(vec2 p)
{
    Sprite::set_position(p);
    const float w = label_renderer->get_text_width(label);
    // Text 120 wide at p.x = 200 starts at 140.
    label_renderer->set_position({p.x - w / 2.f, p.y});
}

void Button::set_scale(vec2 s)
{
    Sprite::set_scale(s);
    label_renderer->set_scale({s.x, -s.y});
}

void Button::draw(const mat3& projection)
{
    Sprite::draw(projection);
    label_renderer->draw_text(projection, label);
}

bool Button::contains(vec2 point) const
{
    const BoundingBox b = get_bounding_box();
    const float hw = (b.max_x - b.min_x) / 2.f;
    const float hh = (b.max_y - b.min_y) / 2.f;
    // The bounding box gives only the size; the position is taken as the centre.
    return position.x + hw >= point.x && position.y + hh >= point.y && point.x >= position.x - hw &&
           point.y >= position.y - hh;
}
