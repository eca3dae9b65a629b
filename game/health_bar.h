#pragma once
#include "render/sprite.h"

// The ship's health at the top left: shrinks from its right end, its left edge stays at x 0, and it
// turns red as health falls.
class HealthBar : public Sprite {
public:
    explicit HealthBar(Texture* texture = nullptr);

    // Shows a fraction of full health (1 full, 0 empty). Below 0 the bar mirrors and stays red.
    void set_fraction(float f);
};

// The boss's health: shrinks about its centre.
class BossHealthBar : public Sprite {
public:
    explicit BossHealthBar(Texture* texture = nullptr);

    // Sets only the x scale, to f times the full-health width.
    void set_fraction(float f);

    // The x scale at full health.
    float base_scale = 0.5f;
};
