#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "beatmap/beatmap.h"

// What a song's fight is made of besides its beats: how tough the boss is, how much the ship can take, how
// often the boss acts, how long the song runs, and how long before the music the circles start flying.
struct FightPlan {
    float boss_health = 0.f;
    float ship_health = 10.f;
    // After an attack (an enemy dropped, a structure raised) the boss only steps for this long.
    float boss_rest_ms = 0.f;
    // How often its shooting structures fire, and how fast its healing structures heal it.
    float shot_interval_ms = 2000.f;
    float heal_per_second = 5.f;
    uint32_t song_length_ms = 0;
    float lead_in_ms = 0.f;
};

// The song time of a map's last object (0 without objects).
float last_object_ms(const Beatmap& beatmap);

// How long before the music a map's circles start: long enough for the first circle to fly its whole way,
// or the map's own lead-in when that is longer; a whole number of rule steps, 0 when none is needed.
float lead_in_ms(const Beatmap& beatmap);

// The longest wait before the music a map may ask for (its AudioLeadIn, or a first object far before the
// music's start): any song starts well within it.
inline constexpr float most_lead_in_ms = 60'000.f;
// The latest a map's object may come: a play is kept in a replay of at most six hours of steps.
inline constexpr float latest_object_ms = 5 * 60 * 60'000.f;

// Why a map's times cannot make a song ("its lead-in of 600000 s is longer than the 60 s a map may wait
// for its music"); none when they can. A song, its simulation and a replay's check play every step from
// the lead-in to the end, so a map past these would hold the game for hours. A song that ends with its
// music (played, or checked from a replay) never reaches objects past it, so only its lead-in is bounded;
// a simulation has no music, and its last object ends it.
std::optional<std::string> map_timing_problem(const Beatmap& beatmap, bool ends_with_music);
