#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "entities/particles.h"
#include "game/arena_painter.h"
#include "support/gl_test.h"

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb clear_grey{51, 51, 51};

TEST(ParticleTest, LaunchesAlongItsAngleWithScreenUpBeingNinetyDegrees)
{
    Particle p;
    p.spawn({100.f, 200.f}, 500.f, 90.f, 4.f);
    EXPECT_NEAR(p.velocity.x, 0.003f, 5e-4);
    EXPECT_NEAR(p.velocity.y, -4.f, 1e-5);
    EXPECT_EQ(p.life, 500.f);
    EXPECT_EQ(p.size, 5.f);
    EXPECT_TRUE(p.is_alive());

    // Per step, not per second: after one step it has moved by (almost) its whole launch speed.
    p.update(16.f);
    EXPECT_NEAR(p.position.y, 200.f - 4.f, 0.05);
}

TEST(ParticleTest, DiesOnlyOnceItsLifeIsBelowZero)
{
    struct Case {
        float ms;
        int steps_survived;
        float life_left;
        float life_after_death;
    };
    const Case cases[] = {
        {16.f, 31, 4.f, -12.f}, {500.f, 1, 0.f, -500.f}, // exactly zero left still counts as alive
    };
    for (const Case& c : cases) {
        Particle p;
        p.spawn({0.f, 0.f}, 500.f, 0.f, 3.f);
        for (int i = 0; i < c.steps_survived; ++i) {
            p.update(c.ms);
            ASSERT_TRUE(p.is_alive()) << c.ms << " ms, step " << i + 1;
        }
        EXPECT_FLOAT_EQ(p.life, c.life_left) << c.ms;
        const vec2 last = p.position;
        p.update(c.ms);
        EXPECT_FALSE(p.is_alive()) << c.ms;
        EXPECT_FLOAT_EQ(p.life, c.life_after_death) << c.ms;
        // The dying step does not move it.
        EXPECT_EQ(p.position.x, last.x) << c.ms;
    }
}

TEST(ParticleTest, AirDragOpposesEachComponentWithTheCubeOfItsSize)
{
    // 0.5 × 1.293 × 0.47 × 0.1 × 5³ × 16 / 1000 ≈ 0.0607 off a component of 5 in a 16 ms step.
    const float loss = 0.5f * 1.293f * 0.47f * 0.1f * 125.f * 0.016f;
    // The launch converts degrees with 3.14 for pi, so the other component is not quite 0.
    struct Case {
        float angle;
        vec2 after;
    };
    const Case cases[] = {
        {0.f, {5.f - loss, 0.f}},
        {180.f, {-(5.f - loss), 0.f}},
        {90.f, {0.f, -(5.f - loss)}},
        {270.f, {0.f, 5.f - loss}},
    };
    for (const Case& c : cases) {
        Particle p;
        p.spawn({50.f, 50.f}, 500.f, c.angle, 5.f);
        p.update(16.f);
        const float tolerance_x = c.after.x == 0.f ? 0.02f : 1e-4f;
        const float tolerance_y = c.after.y == 0.f ? 0.02f : 1e-4f;
        EXPECT_NEAR(p.velocity.x, c.after.x, tolerance_x) << c.angle;
        EXPECT_NEAR(p.velocity.y, c.after.y, tolerance_y) << c.angle;
        // It moves by the slowed velocity.
        EXPECT_NEAR(p.position.x, 50.f + p.velocity.x, 1e-5) << c.angle;
        EXPECT_NEAR(p.position.y, 50.f + p.velocity.y, 1e-5) << c.angle;
    }

    // Twice the speed loses eight times as much; a slow particle hardly slows at all.
    Particle fast;
    fast.spawn({0.f, 0.f}, 500.f, 0.f, 10.f);
    fast.update(16.f);
    EXPECT_NEAR(10.f - fast.velocity.x, 8.f * loss, 1e-3);
    Particle slow;
    slow.spawn({0.f, 0.f}, 500.f, 0.f, 0.5f);
    slow.update(16.f);
    EXPECT_NEAR(0.5f - slow.velocity.x, loss / 1000.f, 1e-6);
}

TEST(ParticleEmitterTest, ADeadParticleIsReplacedByTheLastLiveOne)
{
    struct Case {
        const char* what;
        std::vector<float> lives;    // the particle at index i starts at x = i
        std::vector<float> xs_after; // the live particles' x after one 50 ms step, slot by slot
    };
    // Particles fly right at speed 1 (a step of just under 1 pixel, drag included); those with life 10
    // die.
    const Case cases[] = {
        // Slot 0 receives the former last, which is not stepped again in this pass.
        {"the first of three", {10.f, 100.f, 100.f}, {2.f, 2.f}},
        {"the last of three", {100.f, 100.f, 10.f}, {1.f, 2.f}},
        {"the middle of four", {100.f, 10.f, 100.f, 100.f}, {1.f, 3.f, 3.f}},
        // The replacement is doomed too, but its slot is not visited again until the next call.
        {"two in a row", {10.f, 100.f, 10.f}, {2.f, 2.f}},
        {"all", {10.f, 10.f, 10.f, 10.f}, {3.f, 2.f}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.lives.size());
        ParticleEmitter burst({0.f, 0.f}, n);
        for (int i = 0; i < n; ++i) {
            burst.particles[static_cast<size_t>(i)].spawn({static_cast<float>(i), 0.f}, c.lives[static_cast<size_t>(i)],
                                                          0.f, 1.f);
        }
        burst.alive_count = n;
        burst.update(50.f);
        ASSERT_EQ(burst.get_alive_count(), static_cast<int>(c.xs_after.size())) << c.what;
        for (size_t i = 0; i < c.xs_after.size(); ++i) {
            EXPECT_NEAR(burst.particles[i].position.x, c.xs_after[i], 5e-3) << c.what << ", slot " << i;
        }
    }
}

class ParticleDrawTest : public GlTest {};

TEST_F(ParticleDrawTest, ABurstShowsRedSquaresAtItsPointAndVanishesAfterHalfASecond)
{
    ArenaPainter painter(catalogue());
    ParticleEmitter burst({800.f, 450.f}, 100);
    EXPECT_EQ(burst.get_alive_count(), 0);
    FightRandom random;
    burst.emit(random);
    EXPECT_EQ(burst.get_alive_count(), 100);
    for (int i = 0; i < 100; ++i) {
        const Particle& p = burst.particles[static_cast<size_t>(i)];
        const float speed = len(p.velocity);
        EXPECT_GE(speed, 3.f - 1e-4) << i;
        EXPECT_LT(speed, 6.f) << i;
        EXPECT_EQ(p.life, 500.f);
    }

    clear(0.2f, 0.2f, 0.2f);
    painter.paint(burst, projection_2D(width, height));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(near_rgb(pixel(800, 450), red));
    EXPECT_TRUE(near_rgb(pixel(800, 440), clear_grey)) << "squares of 5 pixels";

    // 31 frames of 16 ms leave every particle alive, somewhere between 3 and 6 pixels a frame away.
    for (int frame = 0; frame < 31; ++frame) {
        burst.update(16.f);
    }
    EXPECT_EQ(burst.get_alive_count(), 100);
    clear(0.2f, 0.2f, 0.2f);
    painter.paint(burst, projection_2D(width, height));
    int red_pixels = 0;
    for (int y = 250; y <= 650; y += 2) {
        for (int x = 600; x <= 1000; x += 2) {
            red_pixels += near_rgb(pixel(x, y), red) ? 1 : 0;
        }
    }
    EXPECT_GT(red_pixels, 0);
    EXPECT_TRUE(near_rgb(pixel(800, 450), clear_grey)) << "they have all flown off";

    // From the 32nd frame on every particle is due to die, but one moved into a dead one's slot is only
    // looked at on the next frame: each frame takes half of those left.
    for (const int left : {50, 25, 12, 6, 3, 1, 0}) {
        burst.update(16.f);
        ASSERT_EQ(burst.get_alive_count(), left);
    }
    clear(0.2f, 0.2f, 0.2f);
    painter.paint(burst, projection_2D(width, height));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int y = 250; y <= 650; y += 10) {
        for (int x = 600; x <= 1000; x += 10) {
            ASSERT_TRUE(near_rgb(pixel(x, y), clear_grey)) << x << ", " << y;
        }
    }
}

TEST_F(ParticleDrawTest, ManyBurstsAreOneDraw)
{
    ArenaPainter painter(catalogue());
    std::vector<std::unique_ptr<ParticleEmitter>> bursts;
    for (int i = 0; i < 40; ++i) {
        bursts.push_back(std::make_unique<ParticleEmitter>(vec2{100.f + 30.f * static_cast<float>(i), 450.f}, 100));
        FightRandom random;
        bursts.back()->emit(random);
    }
    clear(0.2f, 0.2f, 0.2f);
    flush_drawing();
    const uint64_t draws_before = batch->draw_calls();
    for (const auto& burst : bursts) {
        painter.paint(*burst, projection_2D(width, height));
    }
    flush_drawing();
    EXPECT_EQ(batch->draw_calls() - draws_before, 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(near_rgb(pixel(100, 450), red));
    EXPECT_TRUE(near_rgb(pixel(100 + 30 * 39, 450), red));
}

} // namespace
