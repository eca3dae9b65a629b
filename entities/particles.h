#pragma once
#include <memory>

#include "render/gl_object.h"
#include "render/renderable.h"

// One small red square of a hit burst. Its emitter moves and draws it; only the transform of the
// drawable base is used.
class Particle : public Renderable {
public:
    // Drawn by its emitter, never by itself.
    void draw(const mat3&) override {}

    // Launches the particle: `angle_degrees` counts anticlockwise on screen from the right, so 90 goes
    // straight up; the speed is in pixels per update step.
    void spawn(vec2 at, float life_ms, float angle_degrees, float speed);
    // Ages the particle by ms; if it is still alive, slows it down by air drag and moves it one step.
    void update(float ms);
    bool is_alive() const { return alive; }
    // Draws the square with the emitter's program; the quad and its attributes must already be bound.
    void render(const mat3& projection, const Effect& colored);

    vec2 position;
    bool alive = true;
    vec2 velocity;
    float life = 0.f;
    // Edge length in pixels.
    float size = 5.f;
};

// The unit quad every burst draws its squares with: one vertex buffer (and its vertex array) for the
// whole process, made by the first burst that needs it and released with the last one holding it.
struct ParticleQuad {
    GlBuffer vbo;
    GlVertexArray vao;

    // The live quad, or a new one; null when GL refused to make it.
    static std::shared_ptr<ParticleQuad> shared();
};

// A one-shot burst of red squares thrown out from a point in random directions. They slow down, die
// after half a second, and the burst reports when none is left so the level can delete it.
class ParticleEmitter : public Renderable {
public:
    ParticleEmitter(vec2 position, int capacity);

    // Launches every particle from the burst's position with a random speed and heading (the C
    // library's rand(), which the game never seeds). False when GL reported an error while getting the
    // quad and the program ready; the particles are launched all the same.
    bool emit();
    // Steps every live particle; dead ones are replaced by the last live one, so the live particles
    // always fill the first get_alive_count() slots.
    void update(float ms);
    int get_alive_count() const { return alive_count; }
    // Draws the live particles as red squares centred on their positions.
    void draw(const mat3& projection) override;

    // The name of the shared quad's vertex buffer, 0 before emit.
    uint32_t quad_buffer() const { return quad ? quad->vbo.get() : 0u; }

    std::unique_ptr<Particle[]> particles;
    int capacity = 0;
    int alive_count = 0;
    vec2 position;

private:
    std::shared_ptr<ParticleQuad> quad;
};
