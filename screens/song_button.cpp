/*
 * Keeps a button's cover art moving, scaling and drawing with its box. The art's place depends on
 * the widths of both at that moment and set_scale does not move it, so set_position has to come
 * after a change of scale.
 */
#include "screens/song_button.h"

bool SongButton::init(std::string font, std::string text)
{
    Button::init(std::move(font), std::move(text));
    song_art.set_scale({1.f, 1.f});
    song_art.set_rotation(0.f);
    return song_art.init();
}

void SongButton::set_position(vec2 p)
{
    Sprite::set_position(p);
    const BoundingBox box = get_bounding_box();
    const BoundingBox art = song_art.get_bounding_box();
    // For a box 600 wide and art 100 wide the art's centre is at -300 + 16 + 50, which is 234 left
    // of p.
    const float bw = box.max_x - box.min_x;
    const float aw = art.max_x - art.min_x;
    // The art's left edge sits 16 units inside the box's left edge, vertically centred.
    song_art.set_position(p + vec2{-bw / 2.f + 16.f + aw / 2.f, 0.f});
    label_renderer->set_position(p);
}

void SongButton::set_scale(vec2 s)
{
    Button::set_scale(s);
    song_art.set_scale(s);
}

void SongButton::draw(const mat3& projection)
{
    // The box goes first so that the art lies over it.
    Button::draw(projection);
    song_art.draw(projection);
}

void SongButton::destroy()
{
    Button::destroy();
    song_art.destroy();
}
