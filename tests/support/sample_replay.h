// Replays shaped like real plays, made up for the replay file's tests, its benchmark and its fuzzer's
// seeds. Header only: the benchmark and the seed writer do not link the tests' support library.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>

#include "player_files/replay.h"

struct SampleReplayShape {
    int steps = 3 * 60 * 60; // three minutes
    double presses_per_second = 12.0;
    double steering_changes_per_second = 4.0;
    // A clock that follows the music as heard: mostly in step, wobbling by parts of a millisecond in places
    // and standing still through a pause. Else it runs exactly with the steps throughout.
    bool wobbly_clock = true;
    uint32_t seed = 20261217;
};

inline Replay sample_replay(const SampleReplayShape& shape = {})
{
    std::mt19937 random(shape.seed);
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    const auto between = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const auto step_in = [&](int first, int last) { return std::uniform_int_distribution<int>(first, last)(random); };
    constexpr float step_ms = 1000.f / 60.f;

    Replay replay;
    replay.game_version = "1.0.0";
    replay.beatmap_md5 = "0123456789abcdef0123456789abcdef";
    replay.map_title = "Night Drive (Extended Mix) [Insane]";
    replay.player_name = "Ines";
    replay.played_at = "2026-12-17T15:04:05Z";
    replay.seed = 0x9e3779b97f4a7c15ull ^ shape.seed;
    replay.audio_offset_ms = -25;
    replay.map_offset_ms = 10;
    replay.result = PlayResult::won;
    replay.score = 1'234'567;
    replay.perfect = 1800;
    replay.good = 260;
    replay.bad = 40;
    replay.miss = 60;
    replay.max_combo = 911;

    // The pause: three seconds a third of the way in, through which a clock that follows the music stands.
    const int pause_from = shape.steps / 3;
    const int pause_to = pause_from + 180;
    float time = -1500.f; // the lead-in before the music
    bool wobbling = false;
    for (int step = 0; step < shape.steps; ++step) {
        if (shape.wobbly_clock && step >= pause_from && step < pause_to) {
            replay.song_times.push_back(time);
            continue;
        }
        // Now and then, for a second or so.
        if (shape.wobbly_clock && chance(wobbling ? 0.02 : 0.002)) {
            wobbling = !wobbling;
        }
        time += step_ms;
        if (wobbling) {
            time += between(-0.4f, 0.4f);
        }
        replay.song_times.push_back(time);
    }

    const auto add = [&](int step, ReplayAction action, float value) {
        replay.inputs.push_back(
            {static_cast<uint32_t>(std::clamp(step, 0, shape.steps - 1)), between(0.f, step_ms), action, value});
    };
    const double seconds = shape.steps / 60.0;
    for (int i = 0; i < static_cast<int>(seconds * shape.presses_per_second); ++i) {
        const int at = step_in(0, shape.steps - 10);
        const float direction = static_cast<float>(step_in(1, 4));
        add(at, ReplayAction::press, direction);
        add(at + step_in(2, 8), ReplayAction::release, direction);
    }
    for (int i = 0; i < static_cast<int>(seconds * shape.steering_changes_per_second); ++i) {
        // A pad's stick, or a keyboard's full turns and straight ahead.
        const float steering = chance(0.5) ? between(-1.f, 1.f) : static_cast<float>(step_in(-1, 1));
        add(step_in(0, shape.steps - 1), ReplayAction::steer, steering);
    }
    for (int i = 0; i < static_cast<int>(seconds / 2); ++i) {
        add(step_in(0, shape.steps - 1), ReplayAction::dash, 0.f);
    }
    for (int i = 0; i < 3; ++i) {
        add(step_in(0, shape.steps - 1), ReplayAction::ultimate, 0.f);
    }
    add(pause_from, ReplayAction::pause, 0.f);
    add(pause_to - 1, ReplayAction::pause_choice, 0.f);
    add(pause_to - 1, ReplayAction::resume, 0.f);
    add(shape.steps / 2, ReplayAction::time_scale, 1.5f);
    add(shape.steps / 2 + 600, ReplayAction::time_scale, 1.f);
    add(shape.steps / 4, ReplayAction::reset, 0.f);
    // Delivered in step order; inputs of one step keep the order they were made in.
    std::stable_sort(replay.inputs.begin(), replay.inputs.end(),
                     [](const ReplayInput& a, const ReplayInput& b) { return a.step < b.step; });
    add(shape.steps - 1, ReplayAction::leave, 0.f);
    return replay;
}
