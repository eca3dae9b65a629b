#include "entities/structure.h"

#include "entities/boss.h"
#include "entities/player.h"
#include "entities/spawning.h"

bool Structure::init() { return Body::init(); }

void Structure::update(float, const Arena&) {}

void Healing_Structure::update(float ms, const Arena&)
{
    if (boss != nullptr) {
        boss->add_health(ms / 1000.f * heal_per_second);
    }
}

void Shooting_Structure::update(float ms, const Arena& arena)
{
    shot_timer -= ms;
    if (shot_timer <= 0.f) {
        if (arena.player != nullptr && arena.enemy_bullets != nullptr) {
            spawn_fish(position, arena.player->position - position, *arena.enemy_bullets);
        }
        shot_timer = shot_interval;
    }
}

void Black_Hole_Structure::update(float, const Arena& arena)
{
    if (arena.player_bullets == nullptr) {
        return;
    }
    const float strength_now = strength * 100.f * 1.f;
    for (PlayerBullet& bullet : *arena.player_bullets) {
        const vec2 diff = position - bullet.position;
        const float distance_squared = dot(diff, diff);
        // A bullet on the very centre has no direction to be pulled in: the bullet's step ignores
        // a force without a finite direction.
        bullet.add_force({normalize(diff), strength_now / distance_squared});
    }
}
