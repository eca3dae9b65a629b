#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

struct Outcome {
    PlayResult state = PlayResult::running;
    float seconds = 0.f;
    float health = 0.f;
};

// Plays a shipped song through the real level in 16 ms frames. A perfect player presses each circle's
// direction in the frame its beat falls due (its error is then at most half a frame, well inside the
// perfect window) and steers under its target: the healing structure while one stands, else the boss.
// An idle one does nothing.
Outcome play(const GameContext& context, const Song& song, bool perfect)
{
    FMOD::setManualRendering(true);
    context.run.score = 0;
    SongLevel level(context, song);
    {
        StdCapture quiet(STDOUT_FILENO);
        EXPECT_TRUE(level.init());
    }
    Outcome outcome;
    for (int frame = 0; frame < 20000 && level.play.state == PlayResult::running; ++frame) {
        level.update(16.f);
        if (perfect) {
            // Steer under the healing structure while one stands, else under the boss.
            float target = level.play.boss.position.x;
            for (const auto& structure : level.play.structures) {
                if (dynamic_cast<Healing_Structure*>(structure.get()) != nullptr) {
                    target = structure->position.x;
                }
            }
            const float dx = target - level.play.player.position.x;
            level.play.player.set_movement({std::abs(dx) > 12.f ? (dx > 0.f ? 1.f : -1.f) : 0.f, 0.f});
            for (int direction = 1; direction <= 4; ++direction) {
                for (const BeatCircle& circle : level.play.beat_circles) {
                    if (circle.get_direction() == direction &&
                        std::abs(level.play.song_time - circle.get_hit_time()) <= 8.f) {
                        level.press_beat(direction);
                        break;
                    }
                }
            }
        }
    }
    outcome.state = level.play.state;
    outcome.seconds = level.play.song_time / 1000.f;
    outcome.health = level.play.player.get_health();
    level.destroy();
    FMOD::setManualRendering(false);
    return outcome;
}

using BalanceTest = GlTest;

TEST_F(BalanceTest, APerfectPlayerWinsEverySongAndAnIdleOneLosesIt)
{
    for (const Song& song : built_in_songs()) {
        const Outcome perfect = play(game_context(), song, true);
        const Outcome idle = play(game_context(), song, false);
        // The figures for the record.
        std::printf("%s: the perfect player wins after %.1f s of song with %.1f health left; the idle one "
                    "loses after %.1f s\n",
                    song.title.c_str(), perfect.seconds, perfect.health, idle.seconds);
        EXPECT_EQ(perfect.state, PlayResult::won) << song.title;
        EXPECT_EQ(idle.state, PlayResult::lost) << song.title;
    }
}

} // namespace
