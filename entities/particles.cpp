#include "entities/particles.h"

#include "geometry/exact_trig.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

constexpr float burst_life_ms = 500.f;

} // namespace

void Particle::spawn(vec2 at, float life_ms, float angle_degrees, float speed)
{
    const float theta = angle_degrees * 3.14f / 180.f;
    position = at;
    life = life_ms;
    alive = true;
    velocity = {speed * exact_cos(theta), -speed * exact_sin(theta)};
    size = 5.f;
}

void Particle::update(float ms)
{
    life -= ms;
    if (life < 0.f) {
        alive = false;
        return;
    }
    // Quadratic air drag on each axis, unit mass: air density 1.293, drag coefficient 0.47, area 0.1.
    const auto slow = [ms](float v) {
        const float k = -v * 0.5f * 1.293f * 0.47f * 0.1f;
        const float drag = k * v * v;
        return v + drag * (ms / 1000.f);
    };
    velocity = {slow(velocity.x), slow(velocity.y)};
    // The velocity is per step, not per second.
    position = position + velocity;
}

ParticleEmitter::ParticleEmitter(vec2 position, int capacity)
    : particles(std::make_unique<Particle[]>(static_cast<size_t>(capacity > 0 ? capacity : 0))),
      capacity(capacity > 0 ? capacity : 0), position(position)
{
}

void ParticleEmitter::emit(FightRandom& random)
{
    alive_count = 0;
    for (int i = 0; i < capacity; ++i) {
        const int a = random.next();
        const int b = random.next();
        const float speed = static_cast<float>(a % 3000) / 1000.f + 3.f;
        const float angle = static_cast<float>(b % 35999) / 100.f;
        particles[static_cast<size_t>(i)].spawn(position, burst_life_ms, angle, speed);
        ++alive_count;
    }
}

void ParticleEmitter::update(float ms)
{
    for (int i = 0; i < alive_count; ++i) {
        Particle& p = particles[static_cast<size_t>(i)];
        p.update(ms);
        if (!p.is_alive()) {
            // The last live particle takes the dead one's place; it gets its step on the next call.
            --alive_count;
            if (i != alive_count) {
                p = std::move(particles[static_cast<size_t>(alive_count)]);
            }
        }
    }
}
