#pragma once
#include <cstdint>

#include "game/song_table.h"
#include "player_files/song_library.h"

// How tough a library song's boss is: health points per second of music, from the map's overall
// difficulty (OD 0 gives the Easy built-in song's 1.0, OD 4 the 1.5 and OD 8 the 2.0 of the Normal ones,
// OD 10 gives 2.25).
float boss_health_rate_for(const BeatmapSummary& summary);

// How long a library song's fight is expected to last: its boss is given the health to fall near this far into the map.
int32_t expected_fight_ms(const BeatmapSummary& summary);

// The song row a library entry plays as: its files where they are, its names (the file's name when the
// map gives no title), the boss's rate from its difficulty, the ship's designed health. It has no
// catalogue pictures of its own.
Song song_for(const LibraryEntry& entry);
