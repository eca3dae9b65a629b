#include "entities/little_enemy.h"

#include "geometry/exact_trig.h"

#include <cmath>

#include "entities/player.h"

LittleEnemy::LittleEnemy() : Body(ArenaPicture::enemy)
{
    scale = {-0.4f, 0.4f};
    rotation = 0.f;
}

void LittleEnemy::update(float ms, const Player* ship)
{
    const float step = (ms / 1000.f) * 100.f;
    if (ship == nullptr) {
        position.y += step;
        return;
    }

    const vec2 target = ship->position;
    const vec2 offset = target - position;
    const float distance = len(offset);
    // Sitting on the ship there is no way to turn: just sink.
    vec2 to_player{0.f, 0.f};
    if (distance > 0.f && std::isfinite(distance)) {
        to_player = offset * (1.f / distance);
    }

    // Always at least one step down, up to two when the ship is straight below.
    position.y += to_player.y > 0.f ? to_player.y * step + step : step;
    position.x += to_player.x * step;

    rotation = exact_atan2(position.y - target.y, target.x - position.x) + 1.57f;
}
