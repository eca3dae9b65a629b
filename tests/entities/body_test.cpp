#include <numbers>

#include <gtest/gtest.h>

#include "entities/body.h"

namespace {

// Bodies of the sizes the cases want, made from the arena's square enemy picture (128 by 128) and its flat
// shot (64 by 24), scaled by powers of two so that the sizes are exact.
Body square(vec2 position, float rotation = 0.f)
{
    Body body(ArenaPicture::enemy);
    body.position = position;
    body.rotation = rotation;
    body.scale = {10.f / 128.f, 10.f / 128.f}; // 10 by 10
    return body;
}

Body speck(vec2 position)
{
    Body body(ArenaPicture::enemy);
    body.position = position;
    body.scale = {2.f / 128.f, 2.f / 128.f}; // 2 by 2
    return body;
}

TEST(BodyTest, PlainBodiesCollideWhenTheirBoxesMeet)
{
    struct Case {
        vec2 other;
        float rotation;
        bool collides;
    };
    const Case cases[] = {
        {{10.f, 0.f}, 0.f, true}, // touching edges count
        {{10.001f, 0.f}, 0.f, false},
        {{0.f, -10.f}, 0.f, true},
        {{12.f, 12.f}, std::numbers::pi_v<float> / 4.f, true}, // turned squares apart, their boxes not
    };
    for (const Case& c : cases) {
        const Body a = square({0.f, 0.f}, c.rotation);
        const Body b = square(c.other, c.rotation);
        EXPECT_EQ(a.collides_with(b), c.collides) << c.other.x << "," << c.other.y;
        EXPECT_EQ(b.collides_with(a), c.collides);
    }
}

TEST(BodyTest, HitboxesBringInTheSeparatingAxisTest)
{
    const float eighth = std::numbers::pi_v<float> / 4.f;
    Body a = square({0.f, 0.f}, eighth);
    const Body b = square({12.f, 12.f}, eighth);
    a.add_hitbox({0.f, 0.f}, {1.f, 1.f}, 0.f);
    EXPECT_FALSE(a.collides_with(b)) << "the turned squares do not touch";
    EXPECT_FALSE(b.collides_with(a));

    // A half-size hitbox only answers to what reaches its central half.
    Body target = square({0.f, 0.f});
    target.add_hitbox({0.f, 0.f}, {0.5f, 0.5f}, 0.f);
    EXPECT_FALSE(target.collides_with(speck({4.f, 0.f})));
    EXPECT_TRUE(target.collides_with(speck({3.4f, 0.f})));
    EXPECT_TRUE(target.collides_with(speck({0.f, 3.5f})));
}

TEST(BodyTest, HitboxShapesUseScreenAxesAndACopyCarriesThem)
{
    Body boss(ArenaPicture::strong_shot);
    boss.scale = {100.f / 64.f, 60.f / 24.f}; // 100 by 60
    boss.position = {400.f, 300.f};
    boss.rotation = std::numbers::pi_v<float> / 2.f;
    boss.add_hitbox({0.f, 80.f}, {0.2f, 0.2f}, 0.f);

    const auto centre_of = [](const Body& body) {
        const auto shapes = body.get_hitbox_shapes();
        EXPECT_EQ(shapes.size(), 1u);
        vec2 centre{0.f, 0.f};
        for (const vec2& p : shapes.at(0)) {
            centre = centre + p * 0.25f;
        }
        return centre;
    };
    const vec2 centre = centre_of(boss);
    EXPECT_NEAR(centre.x, 400.f, 1e-3);
    EXPECT_NEAR(centre.y, 380.f, 1e-3) << "80 below on screen for collision, whatever the turn";

    Body moved = boss;
    moved.position = {800.f, 300.f};
    EXPECT_NEAR(centre_of(moved).x, 800.f, 1e-3);
}

} // namespace
