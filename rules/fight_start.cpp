/*
 * Puts a SongState at the beginning of a fight described by a FightStart. fight_start_of gathers
 * that description from the song's row, measuring a plan for library maps only, and start_fight
 * applies it. start_fight_without_window supplies the seed and the beats itself before handing
 * over, since start_fight reads song.seed.
 */
#include "rules/fight_start.h"

#include <memory>

#include "rules/fight_balance.h"

float FightStart::boss_health() const
{
    if (plan) {
        return plan->boss_health;
    }
    // The integer cast drops the fraction: 1,500 ms at a rate of 1 gives 1 health point, not 1.5.
    return static_cast<float>(static_cast<uint32_t>(static_cast<float>(song_length_ms) * (boss_health_rate / 1000.f)));
}

bool start_fight(SongState& song, const FightStart& start)
{
    song.song_length = start.song_length_ms;
    song.scatter_apart = start.plan.has_value();
    if (start.plan) {
        // Scatter gets a sequence of its own, derived from the song's seed, so the same seed
        // scatters the same way again.
        song.scatter_random.reseed(song.seed ^ 0x2545f4914f6cdd1dull);
        song.boss.rest_ms = start.plan->boss_rest_ms;
        song.boss.shot_interval_ms = start.plan->shot_interval_ms;
        song.boss.heal_per_second = start.plan->heal_per_second;
    }
    song.time_scale = 1.f;
    song.practice = start.practice;
    song.section_repeats = 0;
    song.cue_section_beats();
    song.combo = 0;
    song.state = PlayResult::running;
    song.record = PlayRecord{};
    song.player.init();
    song.max_health = start.ship_health;
    // Health is given after init(), which leaves the ship with none.
    song.player.set_health(start.ship_health);
    return song.boss.init(start.boss_health());
}

FightStart fight_start_of(const Song& song, const Beatmap& beatmap, uint64_t seed, uint32_t song_length_ms,
                          const Practice& practice)
{
    FightStart start;
    start.practice = practice;
    if (song.from_library) {
        start.plan = library_fight_plan(beatmap, seed, song_length_ms);
    }
    start.boss_health_rate = song.boss_health_rate;
    start.ship_health = song.max_health;
    start.song_length_ms = song_length_ms;
    return start;
}

bool start_fight_without_window(SongState& song, const BeatTimeline& timeline, uint64_t seed, const FightStart& start)
{
    song.seed = seed;
    song.random.reseed(seed);
    song.beat_timeline = std::make_unique<BeatTimeline>(timeline);
    return start_fight(song, start);
}
