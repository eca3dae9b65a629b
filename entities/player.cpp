#include "entities/player.h"

#include <cmath>

namespace {

constexpr float step_pixels = 10.f;
constexpr vec2 start_position{600.f, 700.f};
constexpr vec2 start_scale{-1.f, 1.f};
// The ship's size between beats; x is negative because the picture is mirrored.
constexpr vec2 rest_scale{-0.5f, 0.5f};

// One axis of the pulse recovery: a component that would fall below 1 after the next shrink goes
// straight back to rest, a bigger one shrinks by a tenth.
float recover(float component, float rest)
{
    if (std::fabs(static_cast<double>(component) * 0.95) < 1.0) {
        return rest;
    }
    return component * 0.9f;
}

} // namespace

bool Player::init()
{
    Body::init();
    bullet_toggle = false;
    active = true;
    movement = {0.f, 0.f};
    health = 0.f;
    position = start_position;
    scale = start_scale;
    rotation = 0.f;
    return true;
}

void Player::update(float /*ms*/)
{
    if (active) {
        vec2 m = movement;
        // Diagonal steering keeps the same speed as straight steering; a single-axis input keeps its
        // magnitude, so a half-tilted stick moves half as fast.
        if (m.x != 0.f && m.y != 0.f) {
            m = normalize(m);
        }
        position = position + m * step_pixels;
    }
    scale.x = recover(scale.x, rest_scale.x);
    scale.y = recover(scale.y, rest_scale.y);
}
