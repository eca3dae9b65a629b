#pragma once
#include <cstdint>
#include <string>

#include "beatmap/beatmap.h"
#include "rules/song_table.h"
#include "player_files/replay.h"
#include "player_files/scores_database.h"

// What a replay's inputs do when they are played through the song's rules again.
struct ReplayCheck {
    PlayResult result = PlayResult::quit;
    int64_t score = 0;
    int32_t perfect = 0;
    int32_t good = 0;
    int32_t bad = 0;
    int32_t miss = 0;
    int32_t max_combo = 0;

    // Whether the play came out as the replay says it did.
    bool matches(const Replay& replay) const;
    // "score=<n> perfect=<n> good=<n> bad=<n> miss=<n> result=<won|lost|left|quit> match=<yes|no>"
    std::string line(const Replay& replay) const;
};

// Plays the replay through the rules of `song`, whose map is `beatmap`, with no window and no sound: the
// fight set up as a played song's is (the map, the seed, the music's length the play measured), each step
// at the song time the play had, each input before the step it came before.
ReplayCheck check_replay(const Replay& replay, const Beatmap& beatmap, const Song& song);
