#include "game/health_bar.h"

#include <algorithm>

HealthBar::HealthBar(Texture* texture) : Sprite(texture)
{
    scale = {1.f, 1.f};
    position = {50.f, -50.f};
}

void HealthBar::set_fraction(float f)
{
    set_scale({f, 1.f});
    const BoundingBox box = get_bounding_box();
    set_position({(box.max_x - box.min_x) / 2.f, 10.f});
    // Red doubled at full health; green and blue fade out as health falls.
    const float g = std::max(f, 0.f);
    color = {2.f, g, g};
}

BossHealthBar::BossHealthBar(Texture* texture) : Sprite(texture)
{
    // The level's first update sets the real width; this one is only seen before it.
    scale = {1.1f, 0.33f};
    position = {50.f, 0.f};
}

void BossHealthBar::set_fraction(float f) { set_scale({f * base_scale, scale.y}); }
