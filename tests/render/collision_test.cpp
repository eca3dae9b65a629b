/*
 * Checks when two sprites collide and where their hitboxes lie. Without hitboxes the upright boxes
 * around the sprites decide; a hitbox on either sprite brings in the finer separating axis test,
 * with the same answer from both sides. The last test separates two placements of one hitbox,
 * along the screen axes for collision and turned with the sprite for drawing, and then moves the
 * sprite to see that the hitbox follows.
 */
#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

#include <gtest/gtest.h>

#include "render/sprite.h"
#include "support/gl_test.h"

namespace {

constexpr float quarter_turn = std::numbers::pi_v<float> / 2.f;

// Collision needs only the pictures' sizes; hitboxes need a GL context for their quads.
class CollisionTest : public GlTest {
protected:
    Sprite make(Texture& picture, vec2 position, float rotation = 0.f, vec2 scale = {1.f, 1.f})
    {
        Sprite sprite(&picture);
        sprite.position = position;
        sprite.rotation = rotation;
        sprite.scale = scale;
        return sprite;
    }
    void add_hitbox(Sprite& sprite, vec2 translation, vec2 scale)
    {
        // The hitbox receives the sprite's address, so the sprite should already be where it will
        // live or be moved by its own move operation, which updates the parent.
        auto hitbox = std::make_unique<Hitbox>();
        ASSERT_TRUE(hitbox->init(translation, scale, 0.f, &sprite, sprite.texture));
        sprite.hitboxes.push_back(std::move(hitbox));
    }
    void SetUp() override
    {
        GlTest::SetUp();
        for (auto [picture, w, h] :
             {std::tuple{&square, 10, 10}, std::tuple{&big, 100, 60}, std::tuple{&speck, 2, 2}}) {
            picture->width = w;
            picture->height = h;
        }
    }
    Texture square, big, speck;
};

TEST_F(CollisionTest, PlainSpritesCollideWhenTheirBoxesMeet)
{
    struct Case {
        vec2 other;
        float rotation;
        bool collides;
    };
    // Two upright squares of 10 reach 5 each, so they meet at a distance of exactly 10. Turned by
    // 45 degrees, each box reaches about 7.07, and 14.14 covers the offset of 12 on both axes.
    // Along the diagonal, though, the centres are 16.97 apart and the squares reach only 5 each.
    const Case cases[] = {
        {{10.f, 0.f}, 0.f, true}, // touching edges count
        {{10.001f, 0.f}, 0.f, false},
        {{0.f, -10.f}, 0.f, true},
        {{12.f, 12.f}, std::numbers::pi_v<float> / 4.f, true}, // turned squares apart, their boxes not
    };
    for (const Case& c : cases) {
        const Sprite a = make(square, {0.f, 0.f}, c.rotation);
        const Sprite b = make(square, c.other, c.rotation);
        EXPECT_EQ(a.collides_with(b), c.collides) << c.other.x << "," << c.other.y;
        EXPECT_EQ(b.collides_with(a), c.collides);
    }
}

TEST_F(CollisionTest, HitboxesBringInTheSeparatingAxisTest)
{
    const float eighth = std::numbers::pi_v<float> / 4.f;
    Sprite a = make(square, {0.f, 0.f}, eighth);
    const Sprite b = make(square, {12.f, 12.f}, eighth);
    // Only one of the pair gets a hitbox, yet both directions must now report a miss.
    add_hitbox(a, {0.f, 0.f}, {1.f, 1.f});
    EXPECT_FALSE(a.collides_with(b)) << "the turned squares do not touch";
    EXPECT_FALSE(b.collides_with(a));

    // A half-size hitbox only answers to what reaches its central half.
    Sprite target = make(square, {0.f, 0.f});
    // The hitbox is 5 wide and reaches 2.5, the speck reaches 1, so the limit is 3.5: 4 misses,
    // 3.4 overlaps and 3.5 just touches.
    add_hitbox(target, {0.f, 0.f}, {0.5f, 0.5f});
    EXPECT_FALSE(target.collides_with(make(speck, {4.f, 0.f})));
    EXPECT_TRUE(target.collides_with(make(speck, {3.4f, 0.f})));
    EXPECT_TRUE(target.collides_with(make(speck, {0.f, 3.5f})));
}

TEST_F(CollisionTest, ShapesUseScreenAxesWhileTheDrawnHitboxTurnsWithItsSprite)
{
    Sprite boss = make(big, {400.f, 300.f}, quarter_turn);
    ASSERT_TRUE(boss.init());
    add_hitbox(boss, {0.f, 80.f}, {0.2f, 0.2f});

    const auto shapes = boss.get_hitbox_shapes();
    ASSERT_EQ(shapes.size(), 1u);
    vec2 centre{0.f, 0.f};
    for (const vec2& p : shapes[0]) {
        // The average of the four corners is the centre, whatever order they come in.
        centre = centre + p * 0.25f;
    }
    EXPECT_NEAR(centre.x, 400.f, 1e-3);
    EXPECT_NEAR(centre.y, 380.f, 1e-3) << "80 below on screen for collision";

    clear(0.f, 0.f, 0.f);
    boss.draw_hitboxes(projection_2D(width, height));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A quarter turn takes the offset (0, 80) to (-80, 0) on the y-down screen, so the quad is
    // centred at 400 - 80 = 320. The collision position must stay unpainted.
    EXPECT_GT(pixel(320, 300)[0], 60) << "drawn 80 to the left, turned with the boss";
    EXPECT_EQ(pixel(400, 380)[0], 0);

    // Moved elsewhere, the hitbox follows its new owner.
    Sprite moved = std::move(boss);
    EXPECT_EQ(moved.hitboxes.front()->parent, &moved);
    moved.position = {800.f, 300.f};
    clear(0.f, 0.f, 0.f);
    moved.draw_hitboxes(projection_2D(width, height));
    // The same turned offset from the new position: 800 - 80 = 720.
    EXPECT_GT(pixel(720, 300)[0], 60);
    moved.destroy();
    EXPECT_TRUE(moved.hitboxes.empty());
}

} // namespace
