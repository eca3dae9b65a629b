#pragma once
#include <memory>
#include <vector>

#include "entities/fight_random.h"
#include "geometry/math.h"

// One small red square of a hit burst. Its emitter moves it.
class Particle {
public:
    // Launches the particle: `angle_degrees` counts anticlockwise on screen from the right, so 90 goes
    // straight up; the speed is in pixels per update step.
    void spawn(vec2 at, float life_ms, float angle_degrees, float speed);
    // Ages the particle by ms; if it is still alive, slows it down by air drag and moves it one step.
    void update(float ms);
    bool is_alive() const { return alive; }

    vec2 position;
    bool alive = true;
    vec2 velocity;
    float life = 0.f;
    // Edge length in pixels.
    float size = 5.f;
};

// A one-shot burst of red squares thrown out from a point in random directions. They slow down, die
// after half a second, and the burst reports when none is left so the level can delete it.
class ParticleEmitter {
public:
    ParticleEmitter(vec2 position, int capacity);

    // Launches every particle from the burst's position with a speed and heading drawn from the fight's
    // chances.
    void emit(FightRandom& random);
    // Steps every live particle; dead ones are replaced by the last live one, so the live particles
    // always fill the first get_alive_count() slots.
    void update(float ms);
    int get_alive_count() const { return alive_count; }

    std::unique_ptr<Particle[]> particles;
    int capacity = 0;
    int alive_count = 0;
    vec2 position;
};
