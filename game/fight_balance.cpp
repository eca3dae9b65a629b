#include "game/fight_balance.h"

#include <algorithm>

#include "game/beat_circle.h"
#include "game/fight_simulation.h"
#include "game/song_state.h"

namespace {
// What a press on the beat takes from the boss, on average, once the boss's dodging, its healing and the
// shots that go astray are counted: the first guess, which one simulated fight then corrects.
constexpr float damage_per_press = 9.5f;
// How long the boss rests after an attack, and how long its shooting structures wait between shots, per
// minute of map: over any map the model players then meet about as many enemies and shots, whatever
// its length, a handful that a ship of ten health survives.
constexpr float rest_per_minute_ms = 3500.f;
constexpr float shot_interval_per_minute_ms = 20000.f;

// The most a healing structure heals, as a share of what the presses of a perfect player take.
constexpr float heal_share = 0.15f;
// The aim for the perfect player's win, as shares of the map, and how far a try plays.
constexpr float aim_low = 0.76f;
constexpr float aim_high = 0.97f;
constexpr float trial_share = 0.98f;
// The most of the boss a player who lets every fifth circle go may leave standing.
constexpr float steady_most_left = 0.3f;
// At most this much song is simulated to balance a map, and at most this many tries.
constexpr float simulated_minutes = 20.f;
constexpr int most_tries = 12;

int64_t presses_until(const Beatmap& beatmap, float until_ms)
{
    return std::count_if(beatmap.hitObjects.begin(), beatmap.hitObjects.end(),
                         [&](const HitObject& object) { return static_cast<float>(object.time) <= until_ms; });
}
} // namespace

FightPlan library_fight_plan(const Beatmap& beatmap, TextureCatalogue& sizes, uint64_t seed,
                             std::optional<uint32_t> music_length_ms)
{
    FightPlan plan;
    float last = last_object_ms(beatmap);
    if (music_length_ms) {
        last = std::min(last, static_cast<float>(*music_length_ms) + 1000.f);
    }
    const float minutes = last / 60000.f;
    plan.boss_rest_ms = rest_per_minute_ms * minutes;
    plan.shot_interval_ms = std::max(2000.f, shot_interval_per_minute_ms * minutes);
    // Healing faster than a quarter of what the presses take would make a sparse map a tug of war.
    const float presses_per_second = static_cast<float>(beatmap.hitObjects.size()) / std::max(last / 1000.f, 1.f);
    plan.heal_per_second = std::min(5.f, heal_share * 10.f * presses_per_second);
    plan.song_length_ms = static_cast<uint32_t>(last + 1000.f);
    plan.lead_in_ms = lead_in_ms(beatmap);

    // A first guess from the presses before the moment the boss should fall; then the perfect player's
    // fight with it, which is the very fight a perfect play of this seed will have. While the boss falls
    // outside the aim, the health is scaled by what the presses took, and the fight played again. Each
    // try costs a simulated song, so a long map gets fewer: the number depends only on the map, so the
    // same map and seed always get the same fight.
    const float fall_at = fight_share * last;
    const int64_t presses = presses_until(beatmap, fall_at);
    plan.boss_health = std::max(1.f, damage_per_press * static_cast<float>(presses));
    const FightSimulation fight(beatmap, sizes);
    const int tries = std::clamp(static_cast<int>(simulated_minutes / std::max(minutes, 1e-3f)), 1, most_tries);
    // The healths tried so far that fell too soon (the highest) and that lasted too long (the lowest); the
    // fight is not smooth in its health (a structure more or less changes it), so the search narrows
    // between the two once both are known. Failing to hit the aim, a win is worth more than a loss.
    float fell_too_soon = 0.f;
    float lasted_too_long = 0.f;
    float best_win = 0.f;
    float best_win_miss = 1e30f;
    bool aimed = false;
    for (int attempt = 0; attempt < tries && !aimed; ++attempt) {
        FightPlan trial = plan;
        trial.song_length_ms = static_cast<uint32_t>(last * trial_share);
        const FightOutcome outcome = fight.play(trial, ModelPlayer::perfect, seed);
        const float health = plan.boss_health;
        if (outcome.result == level_won) {
            const bool on_aim = outcome.at_ms >= last * aim_low && outcome.at_ms <= last * aim_high;
            // A player who lets circles go must not win sooner, nor be left far behind; while there are
            // tries to spare, that is checked too.
            bool steady_too_soon = false;
            bool steady_far_behind = false;
            float steady_at = 0.f;
            if (on_aim && attempt + 1 < tries) {
                const FightOutcome steady = fight.play(plan, ModelPlayer::steady, seed);
                steady_at = steady.at_ms;
                steady_too_soon = steady.result == level_won && steady.at_ms < outcome.at_ms;
                steady_far_behind = steady.result != level_won && steady.boss_left > steady_most_left;
            }
            const float miss = std::fabs(outcome.at_ms - fall_at);
            if (!steady_too_soon && !steady_far_behind && miss < best_win_miss) {
                best_win_miss = miss;
                best_win = health;
            }
            aimed = on_aim && !steady_too_soon && !steady_far_behind;
            if (aimed) {
                break;
            }
            if (steady_far_behind) {
                lasted_too_long = lasted_too_long > 0.f ? std::min(lasted_too_long, health) : health;
                plan.boss_health = health * 0.95f;
            } else {
                const float fell_at = steady_too_soon ? steady_at : outcome.at_ms;
                const int64_t pressed = std::max<int64_t>(1, presses_until(beatmap, fell_at));
                fell_too_soon = std::max(fell_too_soon, health);
                plan.boss_health = health * static_cast<float>(presses) / static_cast<float>(pressed);
            }
        } else if (outcome.ship_left <= 0.f) {
            // The ship fell first: the boss attacks and shoots less often.
            plan.boss_rest_ms *= 1.5f;
            plan.shot_interval_ms *= 1.5f;
            continue;
        } else {
            lasted_too_long = lasted_too_long > 0.f ? std::min(lasted_too_long, health) : health;
            const float taken = (1.f - outcome.boss_left) * health;
            const int64_t pressed = std::max<int64_t>(1, presses_until(beatmap, outcome.at_ms));
            plan.boss_health =
                taken > 0.f ? taken * static_cast<float>(presses) / static_cast<float>(pressed) : health / 2.f;
        }
        if (fell_too_soon > 0.f && lasted_too_long > fell_too_soon) {
            plan.boss_health = (fell_too_soon + lasted_too_long) / 2.f;
        }
    }
    if (!aimed && best_win > 0.f) {
        plan.boss_health = best_win;
    }
    plan.boss_health = std::max(1.f, plan.boss_health);
    return plan;
}
