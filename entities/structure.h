#pragma once
#include <vector>

#include "entities/arena.h"
#include "entities/body.h"
#include "entities/bullet.h"

class Boss;

// A stationary ally the boss raises on a beat. It takes five player-bullet hits to destroy.
class Structure : public Body {
public:
    using Body::Body;

    bool init() override;
    // One step; what the structure acts on (the ship, the bullet lists) comes from the arena.
    virtual void update(float ms, const Arena& arena);

    int hit_points = 5;
};

// Restores the boss's health, heal_per_second points a second, never above its maximum.
class Healing_Structure : public Structure {
public:
    using Structure::Structure;
    void update(float ms, const Arena& arena) override;

    Boss* boss = nullptr;
    float heal_per_second = 5.f;
};

// Fires a shot ("fish") at the ship on its first update and every shot_interval ms after.
class Shooting_Structure : public Structure {
public:
    using Structure::Structure;
    void update(float ms, const Arena& arena) override;

    float shot_timer = 0.f;
    float shot_interval = 2000.f;
};

// Pulls every player bullet towards itself with an inverse-square force.
class Black_Hole_Structure : public Structure {
public:
    using Structure::Structure;
    void update(float ms, const Arena& arena) override;

    float strength = 1.f;
};
