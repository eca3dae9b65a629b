#include "rules/fight_balance.h"

#include <algorithm>
#include <cmath>

#include "rules/beat_circle.h"
#include "rules/fight_simulation.h"
#include "rules/song_state.h"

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
// The aim for the good player's win, as shares of the map, and how far a try plays.
constexpr float aim_low = 0.77f;
constexpr float aim_high = 0.93f;
constexpr float trial_share = 0.95f;
// The most of the boss a player who lets every fifth circle go may leave standing.
constexpr float steady_most_left = 0.3f;
// At most this much song is simulated to balance a map, and at most this many tries.
constexpr float simulated_minutes = 30.f;
constexpr int most_tries = 14;

int64_t presses_until(const Beatmap& beatmap, float until_ms)
{
    return std::count_if(beatmap.hitObjects.begin(), beatmap.hitObjects.end(),
                         [&](const HitObject& object) { return static_cast<float>(object.time) <= until_ms; });
}

} // namespace

MeasuredFight measure_library_fight(const Beatmap& beatmap, uint64_t seed, std::optional<uint32_t> music_length_ms)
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

    // A first guess from the presses before the moment the boss should fall; then the good player's fight
    // with it, which is the very fight a good play of this seed will have. While the boss falls outside the
    // aim, the health is scaled by what the presses took, and the fight played again. Each try costs a
    // simulated song or three, so a long map gets fewer: the number depends only on the map, so the same
    // map and seed always get the same fight.
    const float fall_at = fight_share * last;
    const int64_t presses = presses_until(beatmap, fall_at);
    plan.boss_health = std::max(1.f, damage_per_press * static_cast<float>(presses));
    const FightSimulation fight(beatmap);
    const int tries = std::clamp(static_cast<int>(simulated_minutes / std::max(minutes, 1e-3f)), 1, most_tries);
    // The healths tried so far that fell too soon (the highest) and that lasted too long (the lowest); the
    // fight is not smooth in its health (a structure more or less changes it), so the search narrows
    // between the two once both are known. Failing to hit the aim, the good player's win nearest the aim
    // is kept, one that keeps the players' order before any other.
    float fell_too_soon = 0.f;
    float lasted_too_long = 0.f;
    MeasuredFight best;
    float best_miss = 0.f;
    int best_rank = 0;
    // The first health whose fight the good player won on aim, with the players out of order, and how many
    // such fights were tried.
    float aimed_health = 0.f;
    int out_of_order = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        FightPlan trial = plan;
        trial.song_length_ms = static_cast<uint32_t>(last * trial_share);
        const FightOutcome good = fight.play(trial, ModelPlayer::good, seed);
        const float health = plan.boss_health;
        if (good.result != PlayResult::won && good.ship_left <= 0.f) {
            // The ship fell first: the boss attacks and shoots less often.
            plan.boss_rest_ms *= 1.5f;
            plan.shot_interval_ms *= 1.5f;
            continue;
        }
        if (good.result == PlayResult::won) {
            const bool on_aim = good.at_ms >= last * aim_low && good.at_ms <= last * aim_high;
            // The perfect player must win no later, and one who lets every fifth circle go no sooner, nor be
            // left far behind; while there are tries to spare, that is checked too.
            bool in_order = false;
            if (on_aim && attempt + 1 < tries) {
                FightPlan until_good = plan;
                until_good.song_length_ms = static_cast<uint32_t>(good.at_ms);
                const FightOutcome perfect = fight.play(until_good, ModelPlayer::perfect, seed);
                const FightOutcome steady = fight.play(plan, ModelPlayer::steady, seed);
                in_order = perfect.result == PlayResult::won &&
                           (steady.result == PlayResult::won ? steady.at_ms >= good.at_ms
                                                             : steady.boss_left <= steady_most_left);
            }
            // The best so far: in order, then on aim, then nearest the aim.
            const float miss = std::fabs(good.at_ms - fall_at);
            const auto rank = [](bool ordered, bool aimed) { return (ordered ? 2 : 0) + (aimed ? 1 : 0); };
            const int this_rank = rank(in_order, on_aim);
            if (!best.good_wins_at_ms || this_rank > best_rank || (this_rank == best_rank && miss < best_miss)) {
                best.plan = plan;
                best.good_wins_at_ms = good.at_ms;
                best_miss = miss;
                best_rank = this_rank;
            }
            if (on_aim && (in_order || attempt + 1 == tries)) {
                return best;
            }
            if (on_aim) {
                // A fight is not smooth in its health: a boss a little weaker or tougher is another fight,
                // where the players may keep their order. The steps go either way, further each time, from
                // the health that hit the aim.
                const float step = 0.03f * static_cast<float>(out_of_order / 2 + 1);
                plan.boss_health =
                    (out_of_order % 2 == 0 ? 1.f - step : 1.f + step) * (aimed_health > 0.f ? aimed_health : health);
                if (aimed_health == 0.f) {
                    aimed_health = health;
                }
                ++out_of_order;
                continue;
            }
        }
        if (good.result == PlayResult::won && good.at_ms < last * aim_low) {
            fell_too_soon = std::max(fell_too_soon, health);
            const int64_t pressed = std::max<int64_t>(1, presses_until(beatmap, good.at_ms));
            plan.boss_health = health * static_cast<float>(presses) / static_cast<float>(pressed);
        } else {
            lasted_too_long = lasted_too_long > 0.f ? std::min(lasted_too_long, health) : health;
            // Scaled by what the presses took by the end (or by the win, when it came too late).
            const float taken = good.result == PlayResult::won ? health : (1.f - good.boss_left) * health;
            const int64_t pressed = std::max<int64_t>(1, presses_until(beatmap, good.at_ms));
            plan.boss_health =
                taken > 0.f ? taken * static_cast<float>(presses) / static_cast<float>(pressed) : health / 2.f;
        }
        if (fell_too_soon > 0.f && lasted_too_long > fell_too_soon) {
            plan.boss_health = (fell_too_soon + lasted_too_long) / 2.f;
        }
        plan.boss_health = std::max(1.f, plan.boss_health);
    }
    if (best.good_wins_at_ms) {
        return best;
    }
    // No try brought the boss down: the last health found is the fight, and how it goes for the good player
    // is played once more to say so.
    best.plan = plan;
    const FightOutcome good = fight.play(plan, ModelPlayer::good, seed);
    if (good.result == PlayResult::won) {
        best.good_wins_at_ms = good.at_ms;
    }
    return best;
}
