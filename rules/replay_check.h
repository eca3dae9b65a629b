#pragma once
#include <cstdint>
#include <string>

#include "beatmap/beatmap.h"
#include "geometry/math.h"
#include "player_files/replay.h"
#include "player_files/scores_database.h"
#include "rules/song_table.h"

// What a replay's inputs do when they are played through the song's rules again.
struct ReplayCheck {
    PlayResult result = PlayResult::quit;
    int64_t score = 0;
    int32_t perfect = 0;
    int32_t good = 0;
    int32_t bad = 0;
    int32_t miss = 0;
    int32_t max_combo = 0;
    // Where the fight stood at the end: the boss's health and position, the ship's health.
    float boss_health = 0.f;
    vec2 boss_position;
    float ship_health = 0.f;

    // Whether the play came out as the replay says it did.
    bool matches(const Replay& replay) const;
    // "score=<n> perfect=<n> good=<n> bad=<n> miss=<n> result=<won|lost|left|quit> match=<yes|no>"
    std::string line(const Replay& replay) const;
    // The line, then the fight's end to the last bit (C's hexadecimal floats): "... match=yes
    // boss_health=0x1.9p+6 boss_x=0x1.2cp+9 boss_y=0x1.68p+7 ship_health=0x1.4p+3". Two builds of the rules
    // agree on a play only when they agree on this.
    std::string exact_line(const Replay& replay) const;
};

// Plays the replay through the rules of `song`, whose map is `beatmap`, with no window and no sound: the
// fight set up as a played song's is (the map, the seed, the music's length the play measured), each step
// at the song time the play had, each input before the step it came before.
ReplayCheck check_replay(const Replay& replay, const Beatmap& beatmap, const Song& song);
