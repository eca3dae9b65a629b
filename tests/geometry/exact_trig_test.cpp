/*
 * Holds the project's float trigonometry to the C library's in two ways. The first test draws
 * random arguments, feeds each result with its double-precision counterpart into a per-function
 * tally, and judges the tallies only after the loop. The second walks fixed edge cases, where
 * signed zeros, infinities and NaN matter more than rounding.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "geometry/exact_trig.h"

namespace {

// How many floats apart two values are (0: the same float).
int64_t ulps_apart(float a, float b)
{
    // Maps a float's bits to an integer that rises with its value, so neighbouring floats differ
    // by 1. Negative floats have bits that grow with magnitude, hence the flip: -0.f has the bits
    // of INT32_MIN and becomes 0, the same as +0.f, and the next float below it becomes -1. The
    // 64-bit type keeps the later subtraction from overflowing.
    const auto ordered = [](float f) {
        const auto bits = static_cast<int64_t>(std::bit_cast<int32_t>(f));
        return bits < 0 ? std::numeric_limits<int32_t>::min() - bits : bits;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// The true value, rounded to float: the double library's result is far more precise than a float needs.
struct Accuracy {
    int64_t worst_ulps = 0;
    int not_the_rounded_float = 0;

    void add(float ours, double truth)
    {
        const int64_t ulps = ulps_apart(ours, static_cast<float>(truth));
        worst_ulps = std::max(worst_ulps, ulps);
        not_the_rounded_float += ulps != 0 ? 1 : 0;
    }
};

TEST(ExactTrigTest, EachIsWithinAFloatUlpOfTheTrueValueAndNearlyAlwaysTheRoundedFloatItself)
{
    // The fixed seed makes a failure repeat on the next run.
    std::mt19937 engine(7);
    // The angles a fight turns things by (a few turns either way), and arctangent arguments of every size.
    std::uniform_real_distribution<float> angle(-20.f, 20.f);
    std::uniform_real_distribution<float> exponent(-20.f, 20.f);
    constexpr int draws = 200'000;
    Accuracy sin_accuracy, cos_accuracy, atan_accuracy, atan2_accuracy;
    for (int i = 0; i < draws; ++i) {
        const float a = angle(engine);
        sin_accuracy.add(exact_sin(a), std::sin(static_cast<double>(a)));
        cos_accuracy.add(exact_cos(a), std::cos(static_cast<double>(a)));
        float s = 0.f, c = 0.f;
        exact_sincos(a, s, c);
        // Compared as bits, so that 0.f and -0.f count as different. ASSERT ends the test at the
        // first mismatch instead of reporting up to 200,000 of them.
        ASSERT_EQ(std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(exact_sin(a))) << "sincos(" << a << ")";
        ASSERT_EQ(std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(exact_cos(a))) << "sincos(" << a << ")";
        // Drawing the exponent evenly gives tiny and huge arguments equal weight, from about 2^-20
        // to 2^20, with the sign alternating by draw.
        const float x = std::pow(2.f, exponent(engine)) * (i % 2 == 0 ? 1.f : -1.f);
        atan_accuracy.add(exact_atan(x), std::atan(static_cast<double>(x)));
        const float y = angle(engine);
        const float along = angle(engine);
        atan2_accuracy.add(exact_atan2(y, along), std::atan2(static_cast<double>(y), static_cast<double>(along)));
    }
    const struct {
        const char* name;
        Accuracy accuracy;
    } functions[] = {{"sin", sin_accuracy}, {"cos", cos_accuracy}, {"atan", atan_accuracy}, {"atan2", atan2_accuracy}};
    for (const auto& f : functions) {
        EXPECT_LE(f.accuracy.worst_ulps, 1) << f.name;
        // 200,000 / 1000 = 200, so at most 199 results per function may miss the rounded float.
        EXPECT_LT(f.accuracy.not_the_rounded_float, draws / 1000) << f.name;
    }
}

TEST(ExactTrigTest, ZerosInfinitiesAndTheAxesGiveWhatTheCLibraryDefines)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float pi = 3.14159265f;
    const struct {
        float y, x, angle;
    } cases[] = {
        {0.f, 1.f, 0.f}, {-0.f, 1.f, -0.f},  {0.f, -1.f, pi},    {-0.f, -1.f, -pi},         {0.f, 0.f, 0.f},
        {0.f, -0.f, pi}, {-0.f, -0.f, -pi},  {1.f, 0.f, pi / 2}, {-1.f, 0.f, -pi / 2},      {1.f, inf, 0.f},
        {1.f, -inf, pi}, {inf, 1.f, pi / 2}, {inf, inf, pi / 4}, {-inf, -inf, -3 * pi / 4},
    };
    for (const auto& c : cases) {
        const float got = exact_atan2(c.y, c.x);
        EXPECT_EQ(got, std::atan2(c.y, c.x)) << "atan2(" << c.y << ", " << c.x << ")";
        // 0.f == -0.f passes the check above, so the sign is tested apart. Only the sign of the
        // listed angle is used.
        EXPECT_EQ(std::signbit(got), std::signbit(c.angle)) << "atan2(" << c.y << ", " << c.x << ")";
    }
    EXPECT_EQ(exact_sin(0.f), 0.f);
    EXPECT_TRUE(std::signbit(exact_sin(-0.f)));
    EXPECT_EQ(exact_cos(0.f), 1.f);
    EXPECT_EQ(exact_atan(inf), static_cast<float>(M_PI / 2));
    EXPECT_EQ(exact_atan(-inf), static_cast<float>(-M_PI / 2));
    // NaN equals nothing, itself included, so EXPECT_EQ could not check these.
    EXPECT_TRUE(std::isnan(exact_sin(inf)));
    EXPECT_TRUE(std::isnan(exact_cos(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(exact_atan2(std::numeric_limits<float>::quiet_NaN(), 1.f)));
}

} // namespace
