#pragma once
#include <cstdint>
#include <optional>

#include "beatmap/beatmap.h"
#include "rules/fight_plan.h"


// Where in its map a library song's boss is meant to fall to a good player (ModelPlayer::good): one who
// presses nearly every circle about on its beat and steers like a person.
inline constexpr float fight_share = 0.85f;

// A library song's fight and how it went for the good player it was measured with.
struct MeasuredFight {
    FightPlan plan;
    // The song time (ms) the good player of that seed brings the boss down at; none when it does not.
    std::optional<float> good_wins_at_ms;
};

// The fight of a library song, measured from its map so that it lasts the song: see README's "How a
// library song's fight is set". With the music's length known, the map is measured no further than a second
// past it: the song ends with its music, and what comes later is never played.
MeasuredFight measure_library_fight(const Beatmap& beatmap, uint64_t seed,
                                    std::optional<uint32_t> music_length_ms = std::nullopt);
inline FightPlan library_fight_plan(const Beatmap& beatmap, uint64_t seed,
                                    std::optional<uint32_t> music_length_ms = std::nullopt)
{
    return measure_library_fight(beatmap, seed, music_length_ms).plan;
}
