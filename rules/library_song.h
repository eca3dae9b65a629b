#pragma once
#include <cstdint>

#include "rules/song_table.h"
#include "player_files/song_library.h"

// The song row a library entry plays as: its files where they are, its names (the file's name when the
// map gives no title), the ship's designed health; its boss is measured from the map as it loads. Its
// picture is its set's own, else the game's space backdrop.
Song song_for(const LibraryEntry& entry);
