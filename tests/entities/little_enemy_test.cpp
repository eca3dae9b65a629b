#include <cmath>

#include <gtest/gtest.h>

#include "entities/little_enemy.h"
#include "entities/player.h"

namespace {

// The enemies steer by the ship handed to each step: this test's own.
class LittleEnemyTest : public testing::Test {
protected:
    LittleEnemy at(vec2 p)
    {
        LittleEnemy enemy;
        enemy.set_position(p);
        return enemy;
    }

    Player ship;
};

TEST_F(LittleEnemyTest, ChasesTheShipWhileSinking)
{
    // At 16 ms a frame the step is 1.6 pixels.
    struct Case {
        const char* where;
        vec2 ship;
        vec2 moved;
        float rotation;
    };
    const vec2 start{500.f, 300.f};
    const Case cases[] = {
        {"straight below, far", {500.f, 900.f}, {0.f, 3.2f}, 0.f},
        // It overshoots: the ship is now above, and it turns round.
        {"straight below, close", {500.f, 302.f}, {0.f, 3.2f}, 3.14f},
        {"straight above", {500.f, 100.f}, {0.f, 1.6f}, 3.14f},
        {"level, to the right", {800.f, 300.f}, {1.6f, 1.6f}, 1.57f + std::atan2(1.6f, 298.4f)},
        {"level, to the left", {200.f, 300.f}, {-1.6f, 1.6f}, 1.57f + std::atan2(1.6f, -298.4f)},
        // A 3-4-5 triangle: the heading is (0.6, 0.8).
        {"below right", {800.f, 700.f}, {0.96f, 2.88f}, 1.57f + std::atan2(-397.12f, 299.04f)},
        {"above left", {200.f, -100.f}, {-0.96f, 1.6f}, 1.57f + std::atan2(401.6f, -299.04f)},
    };
    for (const Case& c : cases) {
        ship.position = c.ship;
        LittleEnemy enemy = at(start);
        enemy.update(16.f, &ship);
        EXPECT_NEAR(enemy.position.x - start.x, c.moved.x, 1e-4) << c.where;
        EXPECT_NEAR(enemy.position.y - start.y, c.moved.y, 1e-4) << c.where;
        EXPECT_NEAR(enemy.get_rotation(), c.rotation, 2e-3) << c.where;
    }
}

TEST_F(LittleEnemyTest, StartsMirroredAndUnturned)
{
    const LittleEnemy enemy;
    EXPECT_EQ(enemy.scale.x, -0.4f);
    EXPECT_EQ(enemy.scale.y, 0.4f);
    EXPECT_EQ(enemy.get_rotation(), 0.f);
}

TEST_F(LittleEnemyTest, NeverClimbsAndKeepsSinkingPastTheShip)
{
    ship.position = {600.f, 400.f};
    for (const vec2 start : {vec2{100.f, 50.f}, vec2{600.f, 700.f}, vec2{1100.f, 399.f}}) {
        LittleEnemy enemy = at(start);
        for (int frame = 0; frame < 600; ++frame) {
            const float before = enemy.position.y;
            enemy.update(16.f, &ship);
            ASSERT_GE(enemy.position.y - before, 1.6f - 1e-4) << "frame " << frame;
            ASSERT_TRUE(std::isfinite(enemy.position.x)) << "frame " << frame;
        }
        // Ten seconds on, it is well below the ship and still going; nothing stops it off screen.
        EXPECT_GT(enemy.position.y, 1000.f);
    }
}

TEST_F(LittleEnemyTest, OnTheShipOrWithoutOneItJustSinks)
{
    ship.position = {600.f, 400.f};
    LittleEnemy on_ship = at({600.f, 400.f});
    on_ship.update(16.f, &ship);
    EXPECT_FLOAT_EQ(on_ship.position.x, 600.f);
    EXPECT_FLOAT_EQ(on_ship.position.y, 401.6f);
    EXPECT_TRUE(std::isfinite(on_ship.get_rotation()));
    // From there the ship is straight above: one step down again.
    on_ship.update(16.f, &ship);
    EXPECT_FLOAT_EQ(on_ship.position.x, 600.f);
    EXPECT_NEAR(on_ship.position.y, 403.2f, 1e-4);

    LittleEnemy lone = at({600.f, 400.f});
    lone.update(1000.f, nullptr);
    EXPECT_FLOAT_EQ(lone.position.x, 600.f);
    EXPECT_FLOAT_EQ(lone.position.y, 500.f);
}

} // namespace
