#pragma once
#include <vector>

#include "beatmap/beatmap.h"

// One beat of a song: when it is due, the gap since the previous one, where it came from on the osu!
// playfield and which side of the screen its circle flies in from (1 left, 2 top, 3 right, 4 bottom).
struct Beat {
    Beat(float time, float delta, int x, int y, float aux);

    float time;
    float delta;
    int x;
    int y;
    float aux;
    bool spawned = false;
    int direction;
};

// The side a playfield position falls on: the two diagonals of the playfield cut it into four triangles.
int beat_direction(int x, int y);

// The beats of a beatmap, one per hit object, in file order (not sorted).
class BeatTimeline {
public:
    explicit BeatTimeline(const Beatmap& beatmap);

    std::vector<Beat> beats;
};
