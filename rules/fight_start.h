#pragma once
#include <cstdint>
#include <optional>

#include "beatmap/beat_timeline.h"
#include "rules/fight_plan.h"
#include "rules/song_state.h"
#include "rules/song_table.h"

// How a song's fight starts, beside its beats and its seed: a library map's plan, or a built-in song's
// boss of so many health points per second of music; the ship's health; where the music ends.
struct FightStart {
    std::optional<FightPlan> plan;
    float boss_health_rate = 1.f;
    float ship_health = 10.f;
    uint32_t song_length_ms = 0;
    // What the play is practised with.
    Practice practice;

    // A built-in song's boss has boss_health_rate health points per second of music.
    float boss_health() const;
};

// Puts the rules at the start of a fight: the ship and the boss at theirs, nothing counted yet. The one set-up
// of a played song, a replay watched and a replay checked, so that all three are the same fight. False when
// the boss cannot be set up.
bool start_fight(SongState& song, const FightStart& start);

// The start of `song`'s fight on `beatmap`: a library map's plan measured with the seed, a built-in song's
// rate; the music `song_length_ms` long; played with `practice`. A played song and a replay's check both
// set their fight up from it.
FightStart fight_start_of(const Song& song, const Beatmap& beatmap, uint64_t seed, uint32_t song_length_ms,
                          const Practice& practice = {});

// A fight with no window, no GL context and no sound, set up as a played song sets its own up: the beats of
// `timeline`, every chance from `seed`.
bool start_fight_without_window(SongState& song, const BeatTimeline& timeline, uint64_t seed, const FightStart& start);
