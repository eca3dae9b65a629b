/*
 * Checks how the boss is set up, takes damage, picks its action on a beat and dodges shots. Most
 * cases build a Boss, write its fields directly to put it in the wanted state, make one call and
 * compare the result with numbers worked out by hand. Choosing an action goes in two stages:
 * action_weights turns the beat's time, the structure count and the boss's own counters into six
 * weights, and choose_action draws an index from them. on_beat then acts on that draw, while
 * dodging is tested apart from it through update.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "entities/boss.h"
#include "support/gl_test.h"

namespace {

// The boss's picture is 360 by 360: at its scale of 0.75 it is 270 by 270 on screen.

Beat beat_at(float time) { return Beat(time, 0.f, 256, 192, 0.f); }

// Only the init test runs on this fixture. The others are plain tests that skip init and fill in
// the fields they need.
class BossTest : public GlTest {};

TEST_F(BossTest, InitFillsHealthAndPutsTheHitboxOverTheLowerBody)
{
    Boss boss;
    ASSERT_TRUE(boss.init(500.f));
    EXPECT_EQ(boss.get_health(), 500.f);
    EXPECT_EQ(boss.get_max_health(), 500.f);
    ASSERT_EQ(boss.hitboxes.size(), 1u);

    // The shape is 80 px below the centre at (600, 180), 80 % as wide and 60 % as tall as the body.
    const auto shapes = boss.get_hitbox_shapes();
    ASSERT_EQ(shapes.size(), 1u);
    // The box starts inside out, so the first corner replaces all four sides and the later ones
    // can only widen it.
    BoundingBox box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const vec2& p : shapes[0]) {
        box = {std::min(box.min_x, p.x), std::min(box.min_y, p.y), std::max(box.max_x, p.x), std::max(box.max_y, p.y)};
    }
    EXPECT_NEAR((box.min_x + box.max_x) / 2.f, 600.f, 1e-3);
    EXPECT_NEAR((box.min_y + box.max_y) / 2.f, 260.f, 1e-3);
    // The body is 270 wide and tall, so 0.8 of it gives 216 and 0.6 gives 162.
    EXPECT_NEAR(box.max_x - box.min_x, 216.f, 1e-3);
    EXPECT_NEAR(box.max_y - box.min_y, 162.f, 1e-3);

    // Set up again (the level's reset): still one hitbox.
    boss.add_health(-100.f);
    // Health is at 400 here, so reading 500 afterwards shows that init refills it and does not
    // just leave it alone.
    ASSERT_TRUE(boss.init(500.f));
    EXPECT_EQ(boss.hitboxes.size(), 1u);
    EXPECT_EQ(boss.get_health(), 500.f);
}

TEST(BossHealthTest, HealingStopsAtFullHealthWhileDamageCountsInFull)
{
    struct Case {
        float health;
        float delta;
        float after;
    };
    // Only the upper end is held: 80 + 30 stops at 100, but 5 - 10 goes on to -5. Healing from
    // below zero starts at the real value, so -5 + 20 is 15, not 20.
    const Case cases[] = {
        {100.f, 10.f, 100.f}, {80.f, 30.f, 100.f}, {50.f, 5.f, 55.f}, {5.f, -10.f, -5.f}, {-5.f, 20.f, 15.f},
    };
    for (const Case& c : cases) {
        Boss boss;
        boss.max_health = 100.f;
        boss.health = c.health;
        boss.add_health(c.delta);
        EXPECT_FLOAT_EQ(boss.get_health(), c.after) << c.health << " + " << c.delta;
    }
}

TEST(BossActionTest, WeightsFollowStructuresCooldownsCapsAndHealth)
{
    struct Case {
        const char* what;
        float time = 0.f;
        std::size_t structures = 0;
        // Both default times lie 5000 ms before a beat at time 0, so the waits after a raise (3000
        // ms) and after a loss (5000 ms) are already over. A case then sets only what it is about.
        float last_spawn = -5000.f;
        float last_lost = -5000.f;
        float health = 100.f;
        int healing = 0;
        int black_holes = 0;
        int shooting = 0;
        std::array<int, 6> weights;
    };
    // Each standing structure adds 10 to the first three weights. The last three raise structures
    // and start at 20 plus one for each second since the last raise: 3 s gives 23, the default 5 s
    // gives 25. In the case 5000 ms after a loss, the last raise is 20 s back, hence 40.
    const Case cases[] = {
        {.what = "nothing standing at the song's start", .weights = {10, 10, 20, 25, 25, 25}},
        {.what = "one structure", .structures = 1, .weights = {20, 20, 30, 25, 25, 25}},
        {.what = "two structures bar a third", .structures = 2, .weights = {30, 30, 40, 0, 0, 0}},
        {.what = "2999 ms after a raise", .time = 12999.f, .last_spawn = 10000.f, .weights = {10, 10, 20, 0, 0, 0}},
        {.what = "3000 ms after a raise", .time = 13000.f, .last_spawn = 10000.f, .weights = {10, 10, 20, 23, 23, 23}},
        {.what = "4999 ms after a loss", .time = 14999.f, .last_lost = 10000.f, .weights = {10, 10, 20, 0, 0, 0}},
        {.what = "5000 ms after a loss", .time = 15000.f, .last_lost = 10000.f, .weights = {10, 10, 20, 40, 40, 40}},
        {.what = "half health leans to healing", .health = 50.f, .weights = {10, 10, 20, 27, 25, 25}},
        // c = 20 + 4.5 truncated to 24 first; h = 24 + 2.5 truncated to 26.
        {.what = "half health 4.5 s after a raise",
         .time = 14500.f,
         .last_spawn = 10000.f,
         .health = 50.f,
         .weights = {10, 10, 20, 26, 24, 24}},
        {.what = "every kind at its cap",
         .healing = 1,
         .black_holes = 2,
         .shooting = 1,
         .weights = {10, 10, 20, 0, 0, 0}},
        {.what = "one black hole of two", .black_holes = 1, .weights = {10, 10, 20, 25, 25, 25}},
    };
    for (const Case& c : cases) {
        Boss boss;
        boss.max_health = 100.f;
        boss.health = c.health;
        boss.last_structure_spawn = c.last_spawn;
        boss.last_structure_lost = c.last_lost;
        boss.healing_count = c.healing;
        boss.black_hole_count = c.black_holes;
        boss.shooting_count = c.shooting;
        EXPECT_EQ(boss.action_weights(beat_at(c.time), c.structures), c.weights) << c.what;
    }
}

TEST(BossActionTest, DrawsFollowTheWeightsAndNeverLandOnAWeightOfZero)
{
    // Black holes at their cap: weights 10, 10, 20, 25, 0, 25 out of 90.
    Boss boss;
    boss.max_health = boss.health = 100.f;
    boss.black_hole_count = boss.max_black_holes;
    const std::array<int, 6> weights{10, 10, 20, 25, 0, 25};
    // Stops here if the weights differ, since the counts below are judged against this array.
    ASSERT_EQ(boss.action_weights(beat_at(0.f), 0), weights);

    // The seed fixes the counts. Ten thousand draws per unit of weight put each count well within
    // 1.5 % of its share, while a walk off by one at the boundaries, or a draw that misses the last
    // value, moves some share by nearly 3 % or more.
    constexpr int draws = 90 * 10000;
    FightRandom random(1);
    std::array<int, 6> chosen{};
    for (int i = 0; i < draws; ++i) {
        const int action = boss.choose_action(beat_at(0.f), 0, random);
        // The range is asserted before the action is used as an index into the six counters.
        ASSERT_GE(action, 0);
        ASSERT_LT(action, 6);
        ++chosen[action];
    }
    for (int action = 0; action < 6; ++action) {
        const int expected = weights[action] * 10000;
        // The margin scales with the weight: 1500 either way for a weight of 10. For the weight of
        // 0 it is 0, so a single draw of action 4 fails the test.
        EXPECT_NEAR(chosen[action], expected, expected * 0.015) << "action " << action;
    }
}

TEST(BossActionTest, OnABeatTheChosenStepMovesTheBossTenPixels)
{
    Boss boss;
    boss.max_health = boss.health = 100.f;
    // Counted so that the test cannot pass without having met a step left, a step right and some
    // other action.
    std::array<int, 3> seen{}; // left, right, anything else
    for (unsigned seed = 1; seed <= 60; ++seed) {
        FightRandom choosing(seed);
        const int action = boss.choose_action(beat_at(0.f), 0, choosing);
        // A second generator with the same seed repeats the draw made above, so the action on_beat
        // will take is known beforehand. This relies on on_beat using its first draw to choose the
        // action.
        FightRandom acting(seed);
        const vec2 before = boss.position;
        boss.on_beat(beat_at(0.f), {1600.f, 900.f}, Arena{}, acting);
        // The boss is kept from one seed to the next and its steps add up, so each move is
        // measured from where it stood just before the beat.
        const float expected = action == 0 ? -10.f : action == 1 ? 10.f : 0.f;
        EXPECT_FLOAT_EQ(boss.position.x - before.x, expected) << "action " << action;
        EXPECT_EQ(boss.position.y, before.y);
        ++seen[action < 2 ? action : 2];
    }
    for (int count : seen) {
        EXPECT_GT(count, 0);
    }
}

TEST(BossDodgeTest, StepsAwayFromTheOldestBulletOnScreenAndStaysInTheWindow)
{
    // A window 400 × 900 (its middle at x 200) and a boss 300 wide; each frame is 16 ms, a step of 8 px.
    constexpr float low = 800.f; // far below the boss: height does not matter while on screen
    struct Case {
        const char* what;
        float boss_x;
        std::vector<vec2> bullets;
        float after;
    };
    // At x 200 the boss covers 50 to 350. A bullet at 355 covers 350 to 360, so it only shares an
    // edge and causes no step. The edge check looks at the place before the step: from 260 the
    // right side is at 410, so the boss goes to 250, while from 248 it is at 398 and the full step
    // to 256 stands.
    const Case cases[] = {
        {"no bullets", 200.f, {}, 200.f},
        {"under the boss, left of the middle", 200.f, {{150.f, low}}, 208.f},
        {"under the boss, right of the middle", 200.f, {{250.f, low}}, 192.f},
        {"on the middle", 200.f, {{200.f, low}}, 208.f},
        {"beside the boss", 200.f, {{380.f, low}}, 200.f},
        {"only touching the boss's side", 200.f, {{355.f, low}}, 200.f},
        {"only the oldest counts", 200.f, {{380.f, low}, {150.f, low}}, 200.f},
        {"the oldest under, others beside", 200.f, {{250.f, low}, {380.f, low}, {20.f, low}}, 192.f},
        {"the oldest gone off the top: the next counts", 200.f, {{250.f, -50.f}, {150.f, low}}, 208.f},
        {"the oldest bent out through the side: the next counts", 200.f, {{-300.f, low}, {250.f, low}}, 192.f},
        {"every bullet off the screen", 200.f, {{150.f, -50.f}, {150.f, 1000.f}}, 200.f},
        {"right edge already crossed: put back inside", 260.f, {{150.f, low}}, 250.f},
        {"inside before the step, out after: left there", 248.f, {{150.f, low}}, 256.f},
        {"left edge already crossed: put back inside", 140.f, {{250.f, low}}, 150.f},
    };
    for (const Case& c : cases) {
        Boss boss;
        boss.scale = {300.f / 360.f, 300.f / 360.f};
        boss.position = {c.boss_x, 180.f};
        std::vector<PlayerBullet> bullets;
        // The list is filled in firing order, so the first entry is the oldest bullet.
        for (const vec2 at : c.bullets) {
            bullets.emplace_back(ArenaPicture::round_shot);
            bullets.back().scale = {0.25f, 0.25f}; // 10 wide
            bullets.back().position = at;
        }
        boss.update(16.f, {400.f, 900.f}, &bullets);
        EXPECT_FLOAT_EQ(boss.position.x, c.after) << c.what;
        EXPECT_EQ(boss.position.y, 180.f) << c.what;
    }
}

} // namespace
