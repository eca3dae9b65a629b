
/*
 * Sets the ship's public state by hand, calls a method or runs an update, and compares what
 * results with worked numbers. The fixture gives each test its own initialised ship, but within a
 * test the position, movement and scale persist from case to case. A dash moves the ship at once,
 * while steering waits for the next update, which also pulls the scale back towards its rest size.
 */
#include <gtest/gtest.h>

#include "entities/player.h"

namespace {

class PlayerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(player.init()); }

    // Where one update takes the ship from (600, 700).
    vec2 one_step()
    {
        // Starting over from the same point keeps the result independent of earlier steps; the
        // movement stays as the caller set it.
        player.position = {600.f, 700.f};
        player.update(16.f);
        return player.position - vec2{600.f, 700.f};
    }

    Player player;
};

TEST_F(PlayerTest, InitPutsTheShipBackAtTheStartButKeepsTheCursor)
{
    // SetUp has already run init once, so the fields are first moved off their starting values;
    // otherwise the checks would pass even if a second init did nothing.
    player.bullet_toggle = true;
    player.active = false;
    player.movement = {1.f, 0.f};
    player.health = 42.f;
    player.cursor_position = {5.f, 6.f};
    player.position = {10.f, 20.f};
    player.scale = {3.f, 3.f};
    player.rotation = 1.f;
    ASSERT_TRUE(player.init());

    EXPECT_FALSE(player.bullet_toggle);
    EXPECT_TRUE(player.active);
    EXPECT_EQ(player.movement.x, 0.f);
    EXPECT_EQ(player.movement.y, 0.f);
    EXPECT_EQ(player.get_health(), 0.f);
    EXPECT_EQ(player.position.x, 600.f);
    EXPECT_EQ(player.position.y, 700.f);
    EXPECT_EQ(player.scale.x, -1.f);
    EXPECT_EQ(player.scale.y, 1.f);
    EXPECT_EQ(player.rotation, 0.f);
    EXPECT_EQ(player.cursor_position.x, 5.f);
}

TEST_F(PlayerTest, SteeringMovesTenPixelsPerStepAndDiagonalsAreNormalised)
{
    struct Case {
        vec2 movement;
        vec2 moved;
    };
    // With both axes in use the vector is scaled to length one first: (-3, 4) has length 5,
    // becomes (-0.6, 0.8) and moves (-6, 8).
    const Case cases[] = {
        {{1.f, 0.f}, {10.f, 0.f}},   {{-0.4f, 0.f}, {-4.f, 0.f}}, // one axis: magnitude kept
        {{0.f, -2.f}, {0.f, -20.f}}, {{1.f, 1.f}, {7.0710678f, 7.0710678f}},
        {{-3.f, 4.f}, {-6.f, 8.f}},  {{0.f, 0.f}, {0.f, 0.f}},
    };
    for (const Case& c : cases) {
        player.set_movement(c.movement);
        const vec2 moved = one_step();
        EXPECT_NEAR(moved.x, c.moved.x, 1e-4) << c.movement.x << ", " << c.movement.y;
        EXPECT_NEAR(moved.y, c.moved.y, 1e-4) << c.movement.x << ", " << c.movement.y;
    }
}

TEST_F(PlayerTest, KeysAddUpSoHoldingBothDirectionsStandsStill)
{
    // A release adds the opposite of its press, so the sum runs -1, 0, -1, 0; an unpaired press
    // would leave the ship drifting.
    player.add_movement({-1.f, 0.f}); // A down
    player.add_movement({1.f, 0.f});  // D down
    EXPECT_FLOAT_EQ(one_step().x, 0.f);
    player.add_movement({-1.f, 0.f}); // D up
    EXPECT_FLOAT_EQ(one_step().x, -10.f);
    player.add_movement({1.f, 0.f}); // A up
    EXPECT_FLOAT_EQ(one_step().x, 0.f);
}

TEST_F(PlayerTest, DashJumpsSixtyTimesTheRawMovement)
{
    struct Case {
        vec2 movement;
        vec2 jump;
    };
    const Case cases[] = {
        {{-1.f, 0.f}, {-60.f, 0.f}},
        {{0.f, 0.f}, {0.f, 0.f}},
        {{1.f, 1.f}, {60.f, 60.f}}, // unlike a step, not normalised
    };
    for (const Case& c : cases) {
        player.position = {600.f, 700.f};
        player.set_movement(c.movement);
        player.dash();
        EXPECT_FLOAT_EQ(player.position.x, 600.f + c.jump.x);
        EXPECT_FLOAT_EQ(player.position.y, 700.f + c.jump.y);
    }
}

TEST_F(PlayerTest, ScaleFallsBackToRestAxisByAxis)
{
    struct Case {
        vec2 before;
        vec2 after;
    };
    // An axis above about 1.0526 in size is multiplied by 0.9; a smaller one snaps to rest, -0.5
    // for x and 0.5 for y.
    const Case cases[] = {
        {{-1.f, 1.f}, {-0.5f, 0.5f}},                      // the size init leaves
        {{-0.65f, 0.65f}, {-0.5f, 0.5f}},                  // a beat pulse on the rest size
        {{-2.f, 2.f}, {-1.8f, 1.8f}},                      // big: shrinks by a tenth
        {{2.f, -2.f}, {1.8f, -1.8f}},                      // keeping its sign
        {{-2.f, 0.65f}, {-1.8f, 0.5f}},                    // each axis on its own
        {{0.3f, 0.3f}, {-0.5f, 0.5f}},                     // rest is mirrored whatever came before
        {{-1.0526316f, 1.0526315f}, {-0.94736844f, 0.5f}}, // either side of 1 / 0.95
    };
    for (const Case& c : cases) {
        player.scale = c.before;
        player.update(16.f);
        EXPECT_FLOAT_EQ(player.scale.x, c.after.x) << c.before.x << ", " << c.before.y;
        EXPECT_FLOAT_EQ(player.scale.y, c.after.y) << c.before.x << ", " << c.before.y;
    }
}

TEST_F(PlayerTest, ABigPulseShrinksStepByStepThenSnapsToRest)
{
    player.scale = {-1.f, 1.f};
    player.scale_by(2.f);
    // From 2 each update takes off a tenth: 1.062882 is still above 1.0526 and shrinks to
    // 0.9565938, which is below it, so the eighth update snaps.
    const float expected[] = {1.8f, 1.62f, 1.458f, 1.3122f, 1.18098f, 1.062882f, 0.9565938f, 0.5f};
    for (const float size : expected) {
        player.update(16.f);
        EXPECT_FLOAT_EQ(player.scale.x, -size);
        EXPECT_FLOAT_EQ(player.scale.y, size);
    }
    player.update(16.f);
    EXPECT_FLOAT_EQ(player.scale.y, 0.5f) << "rest stays rest";
}

TEST_F(PlayerTest, ADeactivatedShipStandsStillButStillRecovers)
{
    player.set_movement({1.f, 0.f});
    player.scale = {-2.f, 2.f};
    player.deactivate();
    EXPECT_FLOAT_EQ(one_step().x, 0.f);
    EXPECT_FLOAT_EQ(player.scale.x, -1.8f);
}

} // namespace
