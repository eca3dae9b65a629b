#include "entities/bullet.h"

#include "geometry/exact_trig.h"

#include <cmath>

Bullet::Bullet(ArenaPicture picture) : Body(picture)
{
    scale = {0.5f, 0.5f};
    // Off screen until the spawn routine places it.
    position = {-50.f, 50.f};
}

bool Bullet::init(float damage_value, float speed_value)
{
    damage = damage_value;
    speed = speed_value;
    return Body::init();
}

void Bullet::set_direction(vec2 d)
{
    direction = d;
    velocity = normalize(d);
}

Force PlayerBullet::net_force() const
{
    vec2 sum{0.f, 0.f};
    for (const Force& f : forces) {
        sum = sum + f.direction * f.magnitude;
    }
    const float magnitude = len(sum);
    // A pull with no direction (forces cancelling, or a bullet on a black hole's very centre) pulls
    // nowhere rather than poisoning the velocity.
    if (!(magnitude > 0.f) || !std::isfinite(magnitude)) {
        return {{0.f, 0.f}, 0.f};
    }
    return {normalize(sum), magnitude};
}

void PlayerBullet::update(float ms)
{
    const float step = speed * (ms / 1000.f);
    if (!forces.empty()) {
        const Force pull = net_force();
        // Not normalised again: the pull changes the bullet's speed as well as its heading.
        velocity = velocity + pull.direction * (step * pull.magnitude);
    }
    const vec2 displacement = velocity * step;
    rotation = exact_atan2(displacement.y, displacement.x);
    position = position + displacement;
    forces.clear();
}

void EnemyBullet::update(float ms)
{
    const float step = speed * (ms / 1000.f);
    position = position + direction * step;
}
