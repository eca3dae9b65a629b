/*
 * Builds one entity per call from the caller's values and moves it into the caller's list. Each
 * function follows the same path: set the picture, initialise, place, append. When initialising
 * fails, a message goes to standard error and the list stays as it was.
 */
#include "game/spawning.h"

#include <cmath>
#include <cstdio>

void spawn_bullet(vec2 position, float angle, vec2 scale, float damage, float speed, Texture* texture,
                  std::vector<PlayerBullet>& bullets)
{
    PlayerBullet bullet;
    bullet.set_texture(texture);
    if (!bullet.init(damage, speed)) {
        std::fprintf(stderr, "Failed to spawn bullet");
        return;
    }
    bullet.set_position(position);
    bullet.set_rotation(angle);
    bullet.set_scale(scale);
    // y grows downwards: angle 1.57 points up the screen.
    bullet.set_direction({std::cos(angle), -std::sin(angle)});
    // Appending may reallocate the list, so references and iterators into it must not be held
    // across a spawn.
    bullets.push_back(std::move(bullet));
}

void spawn_fish(vec2 position, vec2 aim, Texture* texture, std::vector<EnemyBullet>& bullets)
{
    // A zero aim has no direction: 0 / 0 below would make the rotation and the direction NaN. An
    // aim of (0, 1) passes, since its quotient is infinite and the arctangent of that is finite.
    if (aim.x == 0.f && aim.y == 0.f) {
        return;
    }
    EnemyBullet fish;
    fish.set_texture(texture);
    if (!fish.init(2.f, 200.f)) {
        std::fprintf(stderr, "Failed to spawn fish");
        return;
    }
    fish.set_position(position);
    // The one-argument arctangent: aims that differ only in sign share a rotation.
    fish.set_rotation(1.57f + std::atan(aim.y / aim.x));
    // Only the direction of the aim counts, not its length: (3, 4) becomes (0.6, 0.8).
    fish.direction = normalize(aim);
    bullets.push_back(std::move(fish));
}

void spawn_beat_circle(int direction, float distance, float speed, float scale, float hit_time, Player* target,
                       Texture* texture, std::vector<BeatCircle>& circles)
{
    BeatCircle circle(target, speed, hit_time);
    circle.set_texture(texture);
    if (!circle.init()) {
        std::fprintf(stderr, "Failed to spawn beat circle");
        return;
    }
    circle.place(direction, distance);
    circle.set_scale({scale, scale});
    circles.push_back(std::move(circle));
}
