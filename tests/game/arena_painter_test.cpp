#include <numbers>

#include <gtest/gtest.h>

#include "entities/boss.h"
#include "game/arena_painter.h"
#include "support/gl_test.h"

namespace {

class ArenaPainterTest : public GlTest {};

TEST_F(ArenaPainterTest, ABodyIsPaintedWithItsPictureAndItsHitboxTurnsWithIt)
{
    ArenaPainter painter(catalogue());
    Boss boss;
    ASSERT_TRUE(boss.init(100.f));
    boss.position = {400.f, 300.f};
    boss.scale = {0.5f, 0.5f};
    boss.rotation = std::numbers::pi_v<float> / 2.f;
    const mat3 projection = projection_2D(width, height);

    clear(0.f, 0.f, 0.f);
    painter.paint_hitboxes(boss, projection);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The hitbox sits 80 below the boss's centre in its own frame, 80 % by 60 % of it: at half scale and a
    // quarter turn, 40 to the left, 108 wide and 144 tall on the screen.
    EXPECT_GT(pixel(360, 360)[0], 60) << "drawn to the left, turned with the boss";
    EXPECT_EQ(pixel(430, 300)[0], 0);
    EXPECT_EQ(pixel(360, 390)[0], 0);

    clear(0.f, 0.f, 0.f);
    painter.paint(boss, projection);
    int lit = 0;
    for (int x = 320; x <= 480; x += 8) {
        const auto p = pixel(x, 300);
        lit += p[0] + p[1] + p[2] > 30 ? 1 : 0;
    }
    EXPECT_GT(lit, 5) << "the boss's picture, 180 wide at half scale, covers its centre";
}

} // namespace
