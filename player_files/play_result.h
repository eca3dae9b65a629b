#pragma once
#include <cstdint>

// How a play ended, or that it goes on: one encoding from the rules' state through the simulation and the
// results to the files. The boss beaten, the player beaten, the song left (its key), the song quit (from the
// pause panel, for a retry, or with the game closed). A replay file keeps the value as a byte, so the values
// never change; the scores table keeps the names.
enum class PlayResult : uint8_t { won = 0, lost = 1, left = 2, quit = 3, running = 4 };

// The last value a finished play can have.
inline constexpr PlayResult last_play_result = PlayResult::quit;

// "won", "lost", "left", "quit", "running": as the scores table keeps them.
const char* play_result_name(PlayResult result);

// Won or lost: the fight itself came to its end.
inline bool fight_ended(PlayResult result) { return result == PlayResult::won || result == PlayResult::lost; }
