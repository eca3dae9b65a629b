#include "rules/fight_simulation.h"
#include "rules/rule_steps.h"
#include "rules/rules_identity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "player_files/scores_database.h"
#include "rules/fight_start.h"
#include "rules/play_results.h"
#include "rules/song_state.h"

namespace {

// The perfect player steers until it is within this of its target.
constexpr float steering_slack = 12.f;
// A person's presses: spread around the beat by this much (one standard deviation), and one circle in
// fifty let go.
constexpr double press_spread_ms = 18.0;
constexpr double good_miss_share = 0.02;
// A person steers from what they saw this many steps (a quarter of a second) before.
constexpr size_t seen_steps_before = 15;
// How wide the model players take their ship to be: the late steerers stop once within half of it.
constexpr float model_ship_width = 64.f;

// The model player's own chances, apart from the fight's, so that how a player presses never moves what the
// boss does by itself: splitmix64, and a normal deviate as the sum of twelve uniform ones (exact arithmetic,
// the same on every machine).
class ModelDice {
public:
    explicit ModelDice(uint64_t seed) : state(seed ^ 0x6a09e667f3bcc909ull) {}
    double uniform()
    {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    double normal()
    {
        double sum = 0.0;
        for (int i = 0; i < 12; ++i) {
            sum += uniform();
        }
        return sum - 6.0;
    }

private:
    uint64_t state;
};

struct PlannedPress {
    float at;
    int direction;
};

// Every press the model will make, in the order it makes them.
std::vector<PlannedPress> planned_presses(const BeatTimeline& timeline, ModelPlayer model, uint64_t seed)
{
    std::vector<const Beat*> beats;
    beats.reserve(timeline.beats.size());
    for (const Beat& beat : timeline.beats) {
        beats.push_back(&beat);
    }
    // The order the circles come in, as they are launched.
    std::stable_sort(beats.begin(), beats.end(), [](const Beat* a, const Beat* b) { return a->time < b->time; });
    std::vector<PlannedPress> presses;
    presses.reserve(beats.size());
    ModelDice dice(seed);
    for (size_t i = 0; i < beats.size(); ++i) {
        const Beat& beat = *beats[i];
        switch (model) {
        case ModelPlayer::perfect: presses.push_back({beat.time, beat.direction}); break;
        case ModelPlayer::steady:
            if (i % 5 != 4) {
                presses.push_back({beat.time, beat.direction});
            }
            break;
        case ModelPlayer::good: {
            // Both chances are drawn for every circle, so a miss does not shift the errors of the rest.
            const bool missed = dice.uniform() < good_miss_share;
            const double error = press_spread_ms * dice.normal();
            if (!missed) {
                presses.push_back({static_cast<float>(beat.time + error), beat.direction});
            }
            break;
        }
        case ModelPlayer::idle: break;
        }
    }
    std::stable_sort(presses.begin(), presses.end(),
                     [](const PlannedPress& a, const PlannedPress& b) { return a.at < b.at; });
    return presses;
}

} // namespace

const char* model_player_name(ModelPlayer player)
{
    switch (player) {
    case ModelPlayer::perfect: return "perfect";
    case ModelPlayer::good: return "good";
    case ModelPlayer::steady: return "steady";
    case ModelPlayer::idle: return "idle";
    }
    return "idle";
}

float model_target_x(const SongState& song)
{
    float target = song.boss.position.x;
    for (const auto& structure : song.structures) {
        if (dynamic_cast<const Healing_Structure*>(structure.get()) != nullptr) {
            target = structure->position.x;
        }
    }
    return target;
}

float steering_toward(float target_x, float ship_x, float slack)
{
    const float dx = target_x - ship_x;
    return std::fabs(dx) > slack ? (dx > 0.f ? 1.f : -1.f) : 0.f;
}

float model_steering(const SongState& song)
{
    return steering_toward(model_target_x(song), song.player.position.x, steering_slack);
}

FightSimulation::FightSimulation(const Beatmap& beatmap) : timeline(beatmap), last_object(::last_object_ms(beatmap)) {}

FightOutcome FightSimulation::play(const FightPlan& plan, ModelPlayer model, uint64_t seed, Replay* recording) const
{
    SongState song;
    start_fight_without_window(song, timeline, seed, FightStart{plan, 1.f, plan.ship_health, plan.song_length_ms});

    const auto step_ms = static_cast<float>(rule_step_ms);
    song.song_time = -plan.lead_in_ms;
    const std::vector<PlannedPress> presses = planned_presses(timeline, model, seed);
    size_t next_press = 0;
    // Where the target was over the last quarter second and this step: the oldest is what a person acts on.
    std::array<float, seen_steps_before + 1> seen{};
    size_t seen_count = 0;
    const bool steers_late = model == ModelPlayer::good || model == ModelPlayer::steady;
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
    while (song.state == PlayResult::running && steps < most_steps) {
        if (recording != nullptr) {
            recording->song_times.push_back(song.song_time);
        }
        song.step(step_ms, arena_size);
        ++steps;
        if (song.state != PlayResult::running || model == ModelPlayer::idle) {
            song.song_time += step_ms;
            continue;
        }
        // Each press whose moment came in this step reaches the rules stamped with its own time, the way a
        // key does.
        for (; next_press < presses.size() && presses[next_press].at <= song.song_time; ++next_press) {
            const PlannedPress& press = presses[next_press];
            input(ReplayAction::press, static_cast<float>(press.direction), song.song_time - press.at);
            song.press_beat_at(press.direction, press.at);
        }
        float steering = 0.f;
        if (steers_late) {
            seen[seen_count % seen.size()] = model_target_x(song);
            ++seen_count;
            const float seen_then = seen[seen_count < seen.size() ? 0 : seen_count % seen.size()];
            steering = steering_toward(seen_then, song.player.position.x, model_ship_width / 2.f);
        } else {
            steering = model_steering(song);
        }
        if (steering != song.player.movement.x) {
            input(ReplayAction::steer, steering, 0.f);
        }
        song.player.set_movement({steering, 0.f});
        song.song_time += step_ms;
    }
    if (song.state == PlayResult::running) {
        song.state = PlayResult::lost;
    }
    if (recording != nullptr) {
        const PlayResults results = results_of(song.record);
        recording->seed = seed;
        stamp_rules(*recording);
        recording->song_length_ms = plan.song_length_ms;
        recording->result = song.state == PlayResult::won ? PlayResult::won : PlayResult::lost;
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
