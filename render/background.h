#pragma once
#include "render/sprite.h"

// A full-screen picture: a sprite under its own name.
class Background : public Sprite {
public:
    using Sprite::Sprite;

    // Stretches the picture over the whole screen, whatever its pixel size.
    void cover_screen(float screen_width, float screen_height)
    {
        set_scale({1.f, 1.f});
        set_rotation(0.f);
        set_position({screen_width / 2.f, screen_height / 2.f});
        const BoundingBox b = get_bounding_box();
        set_scale({screen_width / (b.max_x - b.min_x), screen_height / (b.max_y - b.min_y)});
    }
};
