/*
 * Resets the song, ship and boss for a new fight, taking the boss's health from the plan or else
 * from the song's length.
 */
#include "game/fight_start.h"

float FightStart::boss_health() const
{
    if (plan) {
        return plan->boss_health;
    }
    // The inner cast drops the fraction: 90500 ms at rate 1 gives 90.
    return static_cast<float>(static_cast<uint32_t>(static_cast<float>(song_length_ms) * (boss_health_rate / 1000.f)));
}

bool start_fight(SongState& song, const FightStart& start)
{
    song.song_length = start.song_length_ms;
    // Without a plan the boss keeps the timings it already has.
    if (start.plan) {
        song.boss.rest_ms = start.plan->boss_rest_ms;
        song.boss.shot_interval_ms = start.plan->shot_interval_ms;
        song.boss.heal_per_second = start.plan->heal_per_second;
    }
    song.time_scale = 1.f;
    song.combo = 0;
    song.state = level_running;
    song.record = PlayRecord{};
    song.player.init();
    song.max_health = start.ship_health;
    song.player.set_health(start.ship_health);
    return song.boss.init(start.boss_health());
}
