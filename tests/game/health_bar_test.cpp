/*
 * Checks how the two health bars turn a fraction of health into scale, place and colour. HealthBar
 * keeps its left edge at 0, while BossHealthBar keeps its centre and shrinks from both ends.
 */
#include <gtest/gtest.h>

#include "game/health_bar.h"

namespace {

// The bars only need their picture's size here: nothing is drawn.
TEST(HealthBarTest, ShrinksFromTheRightAndTurnsRed)
{
    Texture picture;
    picture.width = 400;
    picture.height = 30;
    struct Case {
        float fraction;
        float width;
        vec3 color;
    };
    // At a quarter, 400 px becomes 100, and green and blue drop to 0.25 while red stays at 2.
    // Below 0 the scale goes negative, but green and blue stop at 0.
    const Case cases[] = {
        {10.f / 10.f, 400.f, {2.f, 1.f, 1.f}},
        {2.5f / 10.f, 100.f, {2.f, 0.25f, 0.25f}},
        {0.f, 0.f, {2.f, 0.f, 0.f}},
        {-0.5f, 200.f, {2.f, 0.f, 0.f}}, // below 0: mirrored, still from the left edge
    };
    for (const Case& c : cases) {
        HealthBar bar(&picture);
        bar.set_fraction(c.fraction);
        EXPECT_FLOAT_EQ(bar.scale.x, c.fraction);
        EXPECT_FLOAT_EQ(bar.scale.y, 1.f);
        const BoundingBox box = bar.get_bounding_box();
        EXPECT_NEAR(box.min_x, 0.f, 1e-4) << c.fraction;
        EXPECT_NEAR(box.max_x, c.width, 1e-4) << c.fraction;
        EXPECT_FLOAT_EQ(bar.position.y, 10.f);
        EXPECT_FLOAT_EQ(bar.color.x, c.color.x);
        EXPECT_FLOAT_EQ(bar.color.y, c.color.y) << c.fraction;
        EXPECT_FLOAT_EQ(bar.color.z, c.color.z) << c.fraction;
    }
}

TEST(HealthBarTest, TheBossBarShrinksAboutItsCentre)
{
    Texture picture;
    picture.width = 800;
    picture.height = 60;
    BossHealthBar bar(&picture);
    bar.set_position({800.f, 20.f});
    // A full boss bar has half its picture's width, 400 px. At half health the scale of 0.25 gives
    // 200 px, 100 on each side of 800.
    bar.set_fraction(1.f);
    EXPECT_FLOAT_EQ(bar.scale.x, 0.5f);
    bar.set_fraction(0.5f);
    EXPECT_FLOAT_EQ(bar.scale.x, 0.25f);
    EXPECT_FLOAT_EQ(bar.scale.y, 0.33f);
    EXPECT_FLOAT_EQ(bar.position.x, 800.f);
    EXPECT_FLOAT_EQ(bar.position.y, 20.f);
    const BoundingBox box = bar.get_bounding_box();
    EXPECT_FLOAT_EQ(box.min_x, 700.f);
    EXPECT_FLOAT_EQ(box.max_x, 900.f);
}

} // namespace
