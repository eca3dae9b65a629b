#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/song_clock.h"

namespace {

constexpr double step = 1000.0 / 60.0;

// Where a device that mixes in blocks says the music is heard at wall time `t` (ms since the music
// started): its position moves on a whole block at a time, less the output's latency.
double reported(double t, double block_ms, double latency_ms)
{
    return std::floor(t / block_ms) * block_ms - latency_ms;
}

// A clock stepped the way a song level steps it.
class SteppedClock {
public:
    double advance(double step_ms, std::optional<double> heard_ms)
    {
        time = clock.advance(time, step_ms, heard_ms);
        return time;
    }

private:
    SongClock clock;
    double time = 0.0;
};

TEST(SongClockTest, WithoutReportsItCountsTheSteps)
{
    SteppedClock clock;
    for (int i = 1; i <= 600; ++i) {
        EXPECT_NEAR(clock.advance(step, std::nullopt), i * step, 1e-9);
    }
}

TEST(SongClockTest, FollowsWhereTheMusicIsHeardSmoothlyWhateverTheDevice)
{
    struct Case {
        const char* device;
        double block_ms;
        double latency_ms;
        double drift; // the device's clock against the game's: 1.001 runs a tenth of a per cent fast
    };
    const Case cases[] = {
        {"silent output, mixed up to now", 0.001, 0.0, 1.0},
        {"desktop device: 1024-sample blocks, 46 ms of latency", 23.22, 46.4, 1.0},
        {"large buffer: 150 ms of latency", 23.22, 150.0, 1.0},
        {"a device clock a little fast", 10.0, 20.0, 1.001},
        {"a device clock a little slow", 10.0, 20.0, 0.999},
    };
    for (const Case& c : cases) {
        SteppedClock clock;
        double previous = 0.0;
        double worst_after_settling = 0.0;
        for (int i = 1; i <= 60 * 120; ++i) { // two minutes of song
            const double wall = i * step;
            const double now = clock.advance(step, reported(wall * c.drift, c.block_ms, c.latency_ms));
            ASSERT_GE(now, previous) << c.device << ": never backwards";
            ASSERT_LE(now - previous, step + song_clock_most_correction_ms + 1e-9) << c.device;
            if (wall > 3000.0) {
                // Where the music truly is heard now: the blocks' middle, on average.
                const double truth = wall * c.drift - c.latency_ms - c.block_ms / 2.0;
                worst_after_settling = std::max(worst_after_settling, std::fabs(now - truth));
            }
            previous = now;
        }
        // A report is up to a block behind; the clock must not wobble with the blocks' phase. (Blocks of
        // 10 ms seen every 16.7 ms show only three phases, which leaves up to a sixth of a block unknown.)
        EXPECT_LT(worst_after_settling, 2.0) << c.device;
    }
}

TEST(SongClockTest, AMixerThatWakesLateNowAndThenDoesNotShakeTheClock)
{
    // A wave writer or a busy machine: each 23.22 ms block is mixed 0 to 4 ms late, and now and then one
    // is 30 ms late and the next is mixed with it.
    constexpr double block = 1024.0 / 44.1;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lateness(0.0, 4.0);
    std::vector<double> mixed_at; // when each block had been mixed, ms since the music started
    for (int k = 1; mixed_at.size() < 6000; ++k) {
        const double due = k * block;
        mixed_at.push_back(k % 97 == 0 ? due + 30.0 : due + lateness(random));
    }
    for (size_t k = 1; k < mixed_at.size(); ++k) {
        mixed_at[k] = std::max(mixed_at[k], mixed_at[k - 1]);
    }
    SteppedClock clock;
    double sum = 0.0, sum_of_squares = 0.0;
    int samples = 0;
    size_t blocks_mixed = 0;
    for (int i = 1; i <= 60 * 120; ++i) {
        const double wall = i * step;
        while (blocks_mixed < mixed_at.size() && mixed_at[blocks_mixed] <= wall) {
            ++blocks_mixed;
        }
        const double now = clock.advance(step, static_cast<double>(blocks_mixed) * block);
        if (wall > 3000.0) {
            sum += now - wall;
            sum_of_squares += (now - wall) * (now - wall);
            ++samples;
        }
    }
    const double mean = sum / samples;
    const double deviation = std::sqrt(sum_of_squares / samples - mean * mean);
    // Behind the wall clock by about half a block and the mixer's usual lateness, and steady.
    EXPECT_NEAR(mean, -(block / 2.0 + 2.0), 1.5);
    EXPECT_LT(deviation, 1.0);
}

TEST(SongClockTest, HeldUpByLatencyAtTheStartThenCatchesUpAfterAStall)
{
    SteppedClock clock;
    // The first 150 ms of music are still in the output's buffer: the clock waits at 0 for them.
    EXPECT_EQ(clock.advance(step, -150.0 + step), 0.0);
    EXPECT_EQ(clock.advance(step, -150.0 + 2 * step), 0.0);
    // Heard from then on, the clock goes with the music.
    double now = 0.0;
    for (int i = 1; i <= 300; ++i) {
        now = clock.advance(step, i * step);
    }
    EXPECT_NEAR(now, 300 * step, 3.0);
    // A stall whose steps were dropped: the music is a second ahead, and the clock goes straight there.
    EXPECT_DOUBLE_EQ(clock.advance(step, now + 1000.0), now + 1000.0);
}

} // namespace
