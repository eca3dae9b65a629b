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
    bullets.push_back(std::move(bullet));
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
