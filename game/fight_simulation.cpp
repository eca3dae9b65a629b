#include "game/fight_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/screen_size.h"
#include "app/step_clock.h"
#include "game/fight_start.h"
#include "game/play_results.h"
#include "game/song_state.h"
#include "player_files/scores_database.h"
#include "render/texture_catalogue.h"

namespace {

// The model player steers until it is within this of its target.
constexpr float steering_slack = 12.f;

} // namespace

const char* model_player_name(ModelPlayer player)
{
    switch (player) {
    case ModelPlayer::perfect: return "perfect";
    case ModelPlayer::steady: return "steady";
    case ModelPlayer::idle: return "idle";
    }
    return "idle";
}

float model_steering(const SongState& song)
{
    // Under the healing structure while one stands, else under the boss.
    float target = song.boss.position.x;
    for (const auto& structure : song.structures) {
        if (dynamic_cast<const Healing_Structure*>(structure.get()) != nullptr) {
            target = structure->position.x;
        }
    }
    const float dx = target - song.player.position.x;
    return std::fabs(dx) > steering_slack ? (dx > 0.f ? 1.f : -1.f) : 0.f;
}

FightSimulation::FightSimulation(const Beatmap& beatmap, TextureCatalogue& sizes)
    : timeline(beatmap), sizes(sizes), last_object(::last_object_ms(beatmap))
{
}

FightOutcome FightSimulation::play(const FightPlan& plan, ModelPlayer model, uint64_t seed, Replay* recording) const
{
    SongState song;
    start_fight_without_window(song, timeline, sizes, seed,
                               FightStart{plan, 1.f, plan.ship_health, plan.song_length_ms});

    const auto step_ms = static_cast<float>(StepClock::step_ms);
    song.song_time = -plan.lead_in_ms;
    float considered_up_to = -std::numeric_limits<float>::infinity();
    uint64_t due = 0;
    std::vector<std::pair<int, float>> presses;
    uint32_t steps = 0;
    // An input made after a step reaches the rules before the next one.
    const auto input = [&](ReplayAction action, float value, float ms_before_step_end) {
        if (recording != nullptr) {
            recording->inputs.push_back({steps, ms_before_step_end, action, value});
        }
    };
    // The song is over once its time passes its length; the steps are bounded besides, a second past that,
    // so that a plan whose clock cannot get there still ends (lost).
    const auto most_steps =
        static_cast<uint64_t>((plan.lead_in_ms + static_cast<float>(plan.song_length_ms)) / step_ms) + 60;
    while (song.state == level_running && steps < most_steps) {
        if (recording != nullptr) {
            recording->song_times.push_back(song.song_time);
        }
        song.step(step_ms, logical_screen_size);
        ++steps;
        if (song.state != level_running || model == ModelPlayer::idle) {
            song.song_time += step_ms;
            continue;
        }
        // Each circle whose beat came in this step is pressed at its beat, the way a key stamped with its
        // own time reaches the rules; steady lets every fifth go.
        presses.clear();
        for (const BeatCircle& circle : song.beat_circles) {
            const float beat = circle.get_hit_time();
            if (beat > considered_up_to && beat <= song.song_time) {
                if (model == ModelPlayer::perfect || due % 5 != 4) {
                    presses.emplace_back(circle.get_direction(), beat);
                }
                ++due;
            }
        }
        considered_up_to = song.song_time;
        for (const auto& [direction, at] : presses) {
            input(ReplayAction::press, static_cast<float>(direction), song.song_time - at);
            song.press_beat_at(direction, at);
        }
        const float steering = model_steering(song);
        if (steering != song.player.movement.x) {
            input(ReplayAction::steer, steering, 0.f);
        }
        song.player.set_movement({steering, 0.f});
        song.song_time += step_ms;
    }
    if (song.state == level_running) {
        song.state = level_lost;
    }
    if (recording != nullptr) {
        const PlayResults results = results_of(song.record);
        recording->seed = seed;
        recording->song_length_ms = plan.song_length_ms;
        recording->result = static_cast<uint8_t>(song.state == level_won ? PlayResult::won : PlayResult::lost);
        recording->score = song.score;
        recording->perfect = results.perfect;
        recording->good = results.good;
        recording->bad = results.bad;
        recording->miss = results.miss;
        recording->max_combo = results.best_combo;
    }
    FightOutcome outcome;
    outcome.result = song.state;
    outcome.at_ms = song.song_time - step_ms;
    outcome.boss_left = plan.boss_health > 0.f ? std::max(0.f, song.boss.get_health()) / plan.boss_health : 0.f;
    outcome.ship_left = plan.ship_health > 0.f ? std::max(0.f, song.player.get_health()) / plan.ship_health : 0.f;
    return outcome;
}
