#pragma once
#include "rules/song_state.h"
#include "player_files/replay.h"

// What each of the player's inputs does to a song's rules. A key, the pad and a replay all move the rules
// through here, so a replay played back does exactly what its play did. A press is judged at the song time
// it came: `ms_before_step_end` before the song time of the step it was delivered before. Inputs that only
// the screen around the rules answers (a release, resuming, the pause panel's choice, leaving) change
// nothing here.
void apply_input(SongState& song, const ReplayInput& input);
