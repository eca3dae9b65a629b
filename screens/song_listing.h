#pragma once
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "game/play_settings.h"
#include "player_files/song_library.h"
#include "rules/song_table.h"

// Which songs song select lists, and in what order: the built-in songs in table order, then the library's
// entries in the order asked for. With a find text only the songs that have it in their title, artist or
// library creator are listed, ASCII letters matched in either case (other characters as they are).
struct SongListing {
    // Indices into the song table, and into the library's entries.
    std::vector<size_t> built_in_songs;
    std::vector<size_t> library_entries;
};

SongListing list_songs(std::span<const Song> songs, const SongLibrary* library, SongOrder order, std::string_view find);

// A map's difficulty in tenths, as its row shows it ("difficulty 6.4" is 64). The order by difficulty goes
// by it, so maps shown with the same figure are in name order.
int difficulty_tenths(const BeatmapSummary& summary);

// The title a library row shows: the map's, or its file's name when the map gives none.
std::string title_of(const LibraryEntry& entry);
