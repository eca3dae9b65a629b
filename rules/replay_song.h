#pragma once
#include <optional>
#include <span>
#include <string>

#include "rules/song_table.h"
#include "player_files/player_library.h"
#include "player_files/replay.h"

// The song a replay was played on: the built-in song or library map, as the replay says (either, built-in
// first, when it does not), whose .osu file has the replay's MD5. None, and why, when no map has it: "its
// map, Title [Hard], is not in the library" (or "is not one of the game's songs"), or "... has changed
// since it was played" when a map of that name is there with other contents; a library map's replay of a
// format older than Replay::first_format_of_library_fights was played against another fight, and says so.
struct ReplaySong {
    std::optional<Song> song;
    std::string problem;
};
ReplaySong replay_song(const Replay& replay, std::span<const Song> built_ins, PlayerLibrary* library);

// "Title [Hard]": how a play's map is named for people, in its replay and on its results.
std::string map_title_of(const Song& song);
