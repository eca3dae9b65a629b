#include "entities/particles.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "render/gl.h"
#include "render/gl_errors.h"

namespace {

struct ColoredVertex {
    vec3 position;
    vec3 color;
};
static_assert(sizeof(ColoredVertex) == 24);

// Strip order: bottom-left, bottom-right, top-left, top-right, all red.
constexpr ColoredVertex quad_vertices[4] = {
    {{-0.5f, -0.5f, -0.01f}, {1.f, 0.f, 0.f}},
    {{0.5f, -0.5f, -0.01f}, {1.f, 0.f, 0.f}},
    {{-0.5f, 0.5f, -0.01f}, {1.f, 0.f, 0.f}},
    {{0.5f, 0.5f, -0.01f}, {1.f, 0.f, 0.f}},
};

constexpr float burst_life_ms = 500.f;

} // namespace

void Particle::spawn(vec2 at, float life_ms, float angle_degrees, float speed)
{
    const float theta = angle_degrees * 3.14f / 180.f;
    position = at;
    life = life_ms;
    alive = true;
    velocity = {speed * std::cos(theta), -speed * std::sin(theta)};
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

void Particle::render(const mat3& projection, const Effect& colored)
{
    reset_transform();
    apply_translation(position);
    apply_scale({size, size});
    finish_transform();

    glUniformMatrix3fv(colored.uniform_location("transform"), 1, GL_FALSE, &transform.c0.x);
    glUniformMatrix3fv(colored.uniform_location("projection"), 1, GL_FALSE, &projection.c0.x);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

std::shared_ptr<ParticleQuad> ParticleQuad::shared()
{
    static std::weak_ptr<ParticleQuad> current;
    if (auto quad = current.lock()) {
        return quad;
    }

    gl_flush_errors();
    auto quad = std::make_shared<ParticleQuad>();
    quad->vbo = make_gl_buffer();
    glBindBuffer(GL_ARRAY_BUFFER, quad->vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad_vertices), quad_vertices, GL_STATIC_DRAW);
    quad->vao = make_gl_vertex_array();
    if (gl_has_errors() || quad->vbo == 0 || quad->vao == 0) {
        return nullptr;
    }
    current = quad;
    return quad;
}

ParticleEmitter::ParticleEmitter(vec2 position, int capacity)
    : particles(std::make_unique<Particle[]>(static_cast<size_t>(capacity > 0 ? capacity : 0))),
      capacity(capacity > 0 ? capacity : 0), position(position)
{
}

bool ParticleEmitter::emit()
{
    // The program is linked once and shared; loading it again just takes another hold on it.
    const bool linked = effect.load_from_file("shaders/colored.vs.glsl", "shaders/colored.fs.glsl");
    quad = ParticleQuad::shared();
    const bool ready = linked && quad != nullptr && !gl_has_errors();

    alive_count = 0;
    for (int i = 0; i < capacity; ++i) {
        const int a = std::rand();
        const int b = std::rand();
        const float speed = static_cast<float>(a % 3000) / 1000.f + 3.f;
        const float angle = static_cast<float>(b % 35999) / 100.f;
        particles[static_cast<size_t>(i)].spawn(position, burst_life_ms, angle, speed);
        ++alive_count;
    }
    return ready;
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

void ParticleEmitter::draw(const mat3& projection)
{
    if (alive_count < 1 || quad == nullptr || effect.program == 0) {
        return;
    }
    const GLuint program = effect.program;
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(quad->vao);
    glBindBuffer(GL_ARRAY_BUFFER, quad->vbo);

    const GLint in_position_loc = effect.attribute_location("in_position");
    const GLint in_color_loc = effect.attribute_location("in_color");
    glEnableVertexAttribArray(static_cast<GLuint>(in_position_loc));
    glEnableVertexAttribArray(static_cast<GLuint>(in_color_loc));
    glVertexAttribPointer(static_cast<GLuint>(in_position_loc), 3, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex),
                          nullptr);
    glVertexAttribPointer(static_cast<GLuint>(in_color_loc), 3, GL_FLOAT, GL_FALSE, sizeof(ColoredVertex),
                          reinterpret_cast<const void*>(offsetof(ColoredVertex, color)));

    for (int i = 0; i < alive_count; ++i) {
        particles[static_cast<size_t>(i)].render(projection, effect);
    }
}
