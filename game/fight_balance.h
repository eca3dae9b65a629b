#pragma once
#include <cstdint>

#include "beatmap/beatmap.h"
#include "game/fight_plan.h"

class TextureCatalogue;

// Where in its map a library song's boss is meant to fall to a player who presses every circle on its beat.
inline constexpr float fight_share = 0.87f;

// The fight of a library song, measured from its map so that it lasts the song: see README's "How a
// library song's fight is set".
FightPlan library_fight_plan(const Beatmap& beatmap, TextureCatalogue& sizes, uint64_t seed);
