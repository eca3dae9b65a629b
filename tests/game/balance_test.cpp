#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/application.h"
#include "game/gameplay_globals.h"
#include "game/song_levels.h"
#include "platform/audio/audio_system.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

struct Outcome {
    int32_t state = level_running;
    float seconds = 0.f;
    float health = 0.f;
};

// Plays a shipped song through the real level in 16 ms frames. A perfect player presses each circle's
// direction in the frame its beat falls due (its error is then at most half a frame, well inside the
// perfect window) and steers under its target: the healing structure while one stands, else the boss.
// An idle one does nothing.
template <typename SongLevel> Outcome play(bool perfect)
{
    FMOD::setManualRendering(true);
    score = 0;
    SongLevel level(1600.f, 900.f);
    {
        StdCapture quiet(STDOUT_FILENO);
        EXPECT_TRUE(level.init());
    }
    Outcome outcome;
    for (int frame = 0; frame < 20000 && level.state == level_running; ++frame) {
        level.update(16.f);
        if (perfect) {
            // Steer under the healing structure while one stands, else under the boss.
            float target = level.boss.position.x;
            for (const auto& structure : level.structures) {
                if (dynamic_cast<Healing_Structure*>(structure.get()) != nullptr) {
                    target = structure->position.x;
                }
            }
            const float dx = target - player.position.x;
            player.set_movement({std::abs(dx) > 12.f ? (dx > 0.f ? 1.f : -1.f) : 0.f, 0.f});
            for (int direction = 1; direction <= 4; ++direction) {
                for (const BeatCircle& circle : level.beat_circles) {
                    if (circle.get_direction() == direction && std::abs(level.song_time - circle.get_hit_time()) <= 8.f) {
                        level.press_beat(direction);
                        break;
                    }
                }
            }
        }
    }
    outcome.state = level.state;
    outcome.seconds = level.song_time / 1000.f;
    outcome.health = player.get_health();
    level.destroy();
    FMOD::setManualRendering(false);
    return outcome;
}

using BalanceTest = GlTest;

TEST_F(BalanceTest, APerfectPlayerWinsEverySongAndAnIdleOneLosesIt)
{
    struct Song {
        const char* name;
        Outcome (*play)(bool);
    };
    const Song songs[] = {{"Blend S", &play<Level1>}, {"Marble Soda", &play<Level2>},
                          {"Pokemon Theme", &play<Level3>}};
    for (const Song& song : songs) {
        const Outcome perfect = song.play(true);
        const Outcome idle = song.play(false);
        // The figures for the record.
        std::printf("%s: the perfect player wins after %.1f s of song with %.1f health left; the idle one "
                    "loses after %.1f s\n",
                    song.name, perfect.seconds, perfect.health, idle.seconds);
        EXPECT_EQ(perfect.state, level_won) << song.name;
        EXPECT_EQ(idle.state, level_lost) << song.name;
    }
}

} // namespace
