#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "entities/bullet.h"

namespace {

class BulletTest : public testing::Test {
protected:
    // The player's shot as the level fires it: at `from`, heading `angle` (1.57 is up the screen).
    PlayerBullet fire(vec2 from, float angle, float damage, float speed)
    {
        PlayerBullet bullet(ArenaPicture::round_shot);
        EXPECT_TRUE(bullet.init(damage, speed));
        bullet.set_position(from);
        bullet.set_rotation(angle);
        bullet.set_direction({std::cos(angle), -std::sin(angle)});
        return bullet;
    }
};

TEST_F(BulletTest, APerfectShotFliesAbout83PixelsUpPerFrame)
{
    PlayerBullet bullet = fire({600.f, 700.f}, 1.57f, 10.f, 5000.f);
    EXPECT_EQ(bullet.get_damage(), 10.f);
    bullet.update(16.67f);
    EXPECT_NEAR(bullet.position.y, 700.f - 83.35f, 0.01);
    EXPECT_NEAR(bullet.position.x, 600.f, 0.1);
    // It faces its motion: atan2 of a step straight up.
    EXPECT_NEAR(bullet.rotation, -1.57f, 1e-3);
}

TEST_F(BulletTest, WithoutForcesAShotKeepsAUnitVelocityAndItsExactSpeed)
{
    struct Case {
        vec2 direction;
        float speed;
        float ms;
    };
    const Case cases[] = {
        {{0.f, -1.f}, 1500.f, 16.f},
        {{1.f, 0.f}, 800.f, 10.f},
        {{3.f, 4.f}, 5000.f, 7.5f}, // any length: the velocity is its unit vector
        {{-0.1f, -0.2f}, 200.f, 33.f},
    };
    for (const Case& c : cases) {
        PlayerBullet bullet = fire({800.f, 450.f}, 0.f, 10.f, c.speed);
        bullet.set_direction(c.direction);
        EXPECT_EQ(bullet.direction.x, c.direction.x);
        for (int i = 0; i < 3; ++i) {
            bullet.update(c.ms);
        }
        const float expected = 3.f * c.speed * c.ms / 1000.f;
        const vec2 moved = bullet.position - vec2{800.f, 450.f};
        EXPECT_NEAR(len(moved), expected, expected * 1e-5) << c.direction.x << ", " << c.direction.y;
        EXPECT_NEAR(dot(normalize(moved), normalize(c.direction)), 1.f, 1e-6);
        EXPECT_NEAR(len(bullet.velocity), 1.f, 1e-6);
    }

    // A bullet never given a direction flies straight up.
    PlayerBullet plain;
    plain.position = {0.f, 0.f};
    plain.update(1000.f);
    EXPECT_FLOAT_EQ(plain.position.x, 0.f);
    EXPECT_FLOAT_EQ(plain.position.y, -800.f);
}

TEST_F(BulletTest, AForceBendsTheVelocityForGood)
{
    // Speed 500 for 1 ms: a step of 0.5.
    PlayerBullet bullet = fire({100.f, 100.f}, 1.57079633f, 10.f, 500.f);
    bullet.add_force({{1.f, 0.f}, 2.f});
    bullet.update(1.f);
    EXPECT_NEAR(bullet.velocity.x, 1.f, 1e-5);
    EXPECT_NEAR(bullet.velocity.y, -1.f, 1e-5);
    EXPECT_NEAR(bullet.position.x, 100.5f, 1e-4);
    EXPECT_NEAR(bullet.position.y, 99.5f, 1e-4);
    EXPECT_NEAR(bullet.rotation, -std::numbers::pi_v<float> / 4.f, 1e-4);
    EXPECT_TRUE(bullet.forces.empty());

    // The bent velocity is not normalised again: the bullet goes on diagonally, and faster.
    bullet.update(1.f);
    EXPECT_NEAR(bullet.velocity.x, 1.f, 1e-5);
    EXPECT_NEAR(bullet.position.x, 101.f, 1e-4);
    EXPECT_NEAR(bullet.position.y, 99.f, 1e-4);
}

TEST_F(BulletTest, ForcesCombineIntoOnePullAndAreUsedOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Force> forces;
        Force net;
    };
    const Case cases[] = {
        {"none", {}, {{0.f, 0.f}, 0.f}},
        {"one", {{{0.f, 1.f}, 3.f}}, {{0.f, 1.f}, 3.f}},
        {"two at right angles", {{{1.f, 0.f}, 3.f}, {{0.f, 1.f}, 4.f}}, {{0.6f, 0.8f}, 5.f}},
        {"weights by magnitude", {{{1.f, 0.f}, 1.f}, {{-1.f, 0.f}, 3.f}}, {{-1.f, 0.f}, 2.f}},
        // No direction to pull in: the velocity is left as it was.
        {"cancelling", {{{1.f, 0.f}, 2.f}, {{-1.f, 0.f}, 2.f}}, {{0.f, 0.f}, 0.f}},
        {"on a black hole's centre", {{{nan, nan}, 5.f}}, {{0.f, 0.f}, 0.f}},
    };
    for (const Case& c : cases) {
        // Speed 1000 for 1 ms: a step of 1, so the pull adds direction × magnitude to the velocity.
        PlayerBullet bullet = fire({100.f, 100.f}, 1.57079633f, 10.f, 1000.f);
        for (const Force& f : c.forces) {
            bullet.add_force(f);
        }
        const Force net = bullet.net_force();
        EXPECT_NEAR(net.direction.x, c.net.direction.x, 1e-6) << c.what;
        EXPECT_NEAR(net.direction.y, c.net.direction.y, 1e-6) << c.what;
        EXPECT_NEAR(net.magnitude, c.net.magnitude, 1e-5) << c.what;

        bullet.update(1.f);
        EXPECT_NEAR(bullet.velocity.x, c.net.direction.x * c.net.magnitude, 1e-5) << c.what;
        EXPECT_NEAR(bullet.velocity.y, -1.f + c.net.direction.y * c.net.magnitude, 1e-5) << c.what;
        EXPECT_TRUE(std::isfinite(bullet.position.x) && std::isfinite(bullet.position.y)) << c.what;
        EXPECT_TRUE(bullet.forces.empty()) << c.what;

        // The next step, with no new forces, is not pulled again.
        const vec2 velocity = bullet.velocity;
        bullet.update(1.f);
        EXPECT_EQ(bullet.velocity.x, velocity.x) << c.what;
        EXPECT_EQ(bullet.velocity.y, velocity.y) << c.what;
    }
}

TEST_F(BulletTest, AnEnemyBulletFliesAlongItsAimAndKeepsItsRotation)
{
    // As a shooting structure fires: aimed with (3, 4), turned to face the aim.
    EnemyBullet fish(ArenaPicture::enemy);
    ASSERT_TRUE(fish.init(2.f, 200.f));
    fish.set_position({100.f, 100.f});
    const vec2 aim{3.f, 4.f};
    const float facing = 1.57f + std::atan(aim.y / aim.x);
    fish.set_rotation(facing);
    fish.direction = normalize(aim);

    fish.update(1000.f);
    EXPECT_NEAR(fish.position.x, 220.f, 1e-3);
    EXPECT_NEAR(fish.position.y, 260.f, 1e-3);
    fish.update(500.f);
    EXPECT_NEAR(fish.position.x, 280.f, 1e-3);
    EXPECT_NEAR(fish.position.y, 340.f, 1e-3);
    EXPECT_EQ(fish.rotation, facing);
    EXPECT_EQ(fish.get_damage(), 2.f);
}

TEST_F(BulletTest, ErasingFromTheMiddleOfAListKeepsTheOthersWhole)
{
    {
        std::vector<PlayerBullet> bullets;
        for (int i = 0; i < 4; ++i) {
            PlayerBullet bullet(i % 2 == 1 ? ArenaPicture::round_shot : ArenaPicture::strong_shot);
            ASSERT_TRUE(bullet.init(static_cast<float>(i + 1), 800.f));
            bullet.set_position({100.f + 100.f * static_cast<float>(i), 100.f});
            bullet.add_force({{1.f, 0.f}, static_cast<float>(i)});
            bullets.push_back(std::move(bullet));
        }
        // Hit: the blue one at x 200 goes; those behind it move down one place.
        bullets.erase(bullets.begin() + 1);
        ASSERT_EQ(bullets.size(), 3u);
        EXPECT_EQ(bullets[1].get_damage(), 3.f);
        ASSERT_EQ(bullets[2].forces.size(), 1u);
        EXPECT_EQ(bullets[2].forces[0].magnitude, 3.f);

        const float xs[] = {100.f, 300.f, 400.f};
        const ArenaPicture pictures[] = {ArenaPicture::strong_shot, ArenaPicture::strong_shot,
                                         ArenaPicture::round_shot};
        for (size_t i = 0; i < bullets.size(); ++i) {
            EXPECT_EQ(bullets[i].position.x, xs[i]) << i;
            EXPECT_EQ(bullets[i].picture, pictures[i]) << i;
        }
    }
}

} // namespace
