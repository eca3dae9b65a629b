/*
 * Raises structures of each kind and checks what their updates do to the boss, the ship's bullets
 * and the enemy's bullets, then how the boss itself raises and counts them. The arena holds
 * pointers to the fixture's own ship and lists, so whatever a structure does lands where the test
 * can read it. The structures list owns the structures, while the boss's slots only point at them.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "entities/boss.h"
#include "entities/player.h"
#include "entities/spawning.h"
#include "entities/structure.h"

namespace {

class StructureTest : public testing::Test {
protected:
    void SetUp() override { ship.init(); }

    // What the structures act on, and where the boss raises them: this test's ship and lists (no
    // little enemies).
    Arena arena() { return Arena{&ship, &shots, &fish, nullptr, &structures}; }

    // Kind 0 heals, 1 is the black hole and 2 shoots. The returned reference stays valid when the
    // list grows, because the list moves its pointers and not the structures. A healer that will
    // be updated needs a boss to heal.
    Structure& raise(int kind, Boss* boss = nullptr)
    {
        spawn_structure(kind, boss, {400.f, 300.f}, structures);
        return *structures.back();
    }

    Player ship;
    std::vector<PlayerBullet> shots;
    std::vector<EnemyBullet> fish;
    std::vector<std::unique_ptr<Structure>> structures;
};

TEST_F(StructureTest, KindsScalesAndHitPoints)
{
    EXPECT_NE(dynamic_cast<Healing_Structure*>(&raise(0)), nullptr);
    EXPECT_NE(dynamic_cast<Black_Hole_Structure*>(&raise(1)), nullptr);
    EXPECT_NE(dynamic_cast<Shooting_Structure*>(&raise(2)), nullptr);
    EXPECT_EQ(structures[0]->scale.x, 1.f);
    EXPECT_EQ(structures[1]->scale.x, 0.5f) << "a black hole is made at half scale";
    EXPECT_EQ(structures[2]->scale.x, 1.f);
    EXPECT_EQ(structures[1]->hit_points, 5);
}

TEST_F(StructureTest, HealingIsFivePerSecondUpToTheMaximum)
{
    Boss boss;
    ASSERT_TRUE(boss.init(20.f));
    // Leaves 19 of 20, so 100 ms at five per second gives 19.5, the second update reaches 20 and
    // the third has nothing left to add.
    boss.add_health(-1.f);
    Structure& healer = raise(0, &boss);
    healer.update(100.f, arena());
    EXPECT_FLOAT_EQ(boss.get_health(), 19.5f);
    healer.update(100.f, arena());
    healer.update(100.f, arena());
    EXPECT_FLOAT_EQ(boss.get_health(), 20.f) << "never above the maximum";
}

TEST_F(StructureTest, TheShooterFiresAtOnceThenEveryTwoSeconds)
{
    ship.position = {400.f, 700.f};
    Structure& shooter = raise(2);
    shooter.update(16.f, arena());
    ASSERT_EQ(fish.size(), 1u);
    EXPECT_NEAR(fish.front().direction.y, 1.f, 1e-6) << "aimed at the ship";
    // 124 updates of 16 ms make 1984 ms, just short of the two seconds; the next one reaches
    // exactly 2000.
    for (int i = 0; i < 124; ++i) {
        shooter.update(16.f, arena());
    }
    EXPECT_EQ(fish.size(), 1u);
    shooter.update(16.f, arena());
    EXPECT_EQ(fish.size(), 2u) << "the 125th update after the first shot fires again";
}

TEST_F(StructureTest, TheBlackHolePullsPlayerBulletsByTheInverseSquare)
{
    Structure& hole = raise(1);
    for (const vec2 at : {vec2{400.f, 400.f}, vec2{400.f, 600.f}, vec2{400.f, 300.f}}) {
        PlayerBullet shot;
        shot.set_position(at);
        shot.set_direction({1.f, 0.f});
        shot.speed = 5000.f;
        shots.push_back(std::move(shot));
    }
    hole.update(16.7f, arena());
    ASSERT_EQ(shots[0].forces.size(), 1u);
    EXPECT_NEAR(shots[0].forces[0].magnitude, 0.01f, 1e-6) << "100 / 100 squared";
    EXPECT_NEAR(shots[0].forces[0].direction.y, -1.f, 1e-6) << "towards the hole";
    EXPECT_NEAR(shots[1].forces[0].magnitude, 100.f / 90000.f, 1e-7);

    // The expected gain is 0.01 times the speed of 5000 times 0.0167 s, which is 0.835, upwards
    // because the hole lies above the bullet.
    shots[0].update(16.7f);
    EXPECT_NEAR(shots[0].velocity.y, -0.835f, 1e-3) << "about 0.83 of velocity gained at 100 px";
    // The bullet on the very centre has no direction to be pulled in; it flies on unchanged.
    shots[2].update(16.7f);
    // A division by the zero distance would leave NaN in the velocity, and NaN fails both checks.
    EXPECT_NEAR(shots[2].velocity.x, 1.f, 1e-6);
    EXPECT_NEAR(shots[2].velocity.y, 0.f, 1e-6);
}

TEST_F(StructureTest, TheBossRaisesStructuresIntoItsTwoPlacesAndForgetsThemWhenDestroyed)
{
    Boss boss;
    ASSERT_TRUE(boss.init(100.f));
    FightRandom random;
    // Beats far apart in time: every cooldown has run out; the draws decide when a structure comes.
    float time = 10000.f;
    // The cap of 200 beats makes a boss that never raises two structures fail the assertion below
    // instead of looping forever.
    for (int i = 0; i < 200 && structures.size() < 2; ++i, time += 10000.f) {
        Beat beat(time, 0.f, 256, 192, 0.f);
        boss.on_beat(beat, {1600.f, 900.f}, arena(), random);
    }
    ASSERT_EQ(structures.size(), 2u);
    EXPECT_EQ(boss.structure_slots[0], structures[0].get());
    EXPECT_EQ(boss.structure_slots[2], structures[1].get());
    EXPECT_EQ(structures[0]->position.x, 400.f);
    EXPECT_EQ(structures[1]->position.x, 1200.f);
    // The draws choose the kinds, so only the sum of the three counts is known.
    EXPECT_EQ(boss.healing_count + boss.black_hole_count + boss.shooting_count, 2);

    // With two standing, no more are raised.
    for (int i = 0; i < 50; ++i, time += 10000.f) {
        boss.on_beat(Beat(time, 0.f, 256, 192, 0.f), {1600.f, 900.f}, arena(), random);
    }
    EXPECT_EQ(structures.size(), 2u);

    // The list still owns the structure, so the pointer is valid during the call. The test empties
    // the slot itself; the call is checked only for lowering the count and noting the time.
    Structure* lost = structures[0].get();
    boss.structure_slots[0] = nullptr;
    boss.on_structure_destroyed(lost, 123.f);
    EXPECT_EQ(boss.healing_count + boss.black_hole_count + boss.shooting_count, 1);
    EXPECT_EQ(boss.last_structure_lost, 123.f);
}

} // namespace
