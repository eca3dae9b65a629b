#pragma once
#include <cstdint>
#include <optional>

#include "game/fight_plan.h"
#include "game/song_state.h"

// How a song's fight starts, beside its beats and its seed: a library map's plan, or a built-in song's
// boss of so many health points per second of music; the ship's health; where the music ends.
struct FightStart {
    std::optional<FightPlan> plan;
    float boss_health_rate = 1.f;
    float ship_health = 10.f;
    uint32_t song_length_ms = 0;

    // A built-in song's boss has boss_health_rate health points per second of music.
    float boss_health() const;
};

// Puts the rules at the start of a fight: the ship and the boss at theirs, nothing counted yet. The one set-up
// of a played song, a replay watched and a replay checked, so that all three are the same fight. False when
// the boss cannot be set up.
bool start_fight(SongState& song, const FightStart& start);
