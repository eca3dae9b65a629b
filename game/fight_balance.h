#pragma once
#include <cstdint>
#include <optional>

#include "beatmap/beatmap.h"
#include "game/fight_plan.h"

class TextureCatalogue;

// Where in its map a library song's boss is meant to fall to a player who presses every circle on its beat.
inline constexpr float fight_share = 0.87f;

// The fight of a library song, measured from its map so that it lasts the song: see README's "How a
// library song's fight is set". With the music's length known, the map is measured no further than a second
// past it: the song ends with its music, and what comes later is never played.
FightPlan library_fight_plan(const Beatmap& beatmap, TextureCatalogue& sizes, uint64_t seed,
                             std::optional<uint32_t> music_length_ms = std::nullopt);
