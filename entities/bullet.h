#pragma once
#include <vector>

#include "entities/body.h"

// A pull on a player bullet: a unit direction and a strength. Black holes add them.
struct Force {
    vec2 direction;
    float magnitude = 0.f;
};

// A small body flying in a straight line at a fixed speed. Bullets live by value in the level's lists
// and are moved when those lists grow or shrink.
class Bullet : public Body {
public:
    explicit Bullet(ArenaPicture picture = ArenaPicture::none);

    using Body::init;
    // Stores the damage and the speed.
    bool init(float damage, float speed);
    // The enemy bullet's direction as given, and the player bullet's velocity as its unit vector.
    void set_direction(vec2 d);
    float get_damage() const { return damage; }

    // What an enemy bullet moves along (unit length when aimed by the spawn routine).
    vec2 direction;
    // What a player bullet moves along: starts as the unit direction and is bent by forces, so its length
    // drifts from 1 (a pull along the flight makes the bullet faster).
    vec2 velocity{0.f, -1.f};
    float damage = 25.f;
    // Pixels per second.
    float speed = 800.f;
};

// The player's shot: flies along its velocity and bends towards black holes.
class PlayerBullet : public Bullet {
public:
    using Bullet::Bullet;

    // Applies the forces gathered since the last step, moves, faces the motion, and drops the forces.
    void update(float ms);
    void add_force(Force f) { forces.push_back(f); }
    // The sum of the forces as one: its direction and its length. Forces that cancel out, or that have
    // no direction themselves, give direction (0, 0) and magnitude 0.
    Force net_force() const;

    // Filled by black holes during a frame, emptied by the bullet's own step.
    std::vector<Force> forces;
};

// A structure's shot at the ship: straight along its direction.
class EnemyBullet : public Bullet {
public:
    using Bullet::Bullet;

    void update(float ms);
};
