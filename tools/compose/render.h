#pragma once
// Turns a song's note data into a mastered stereo mix, and measures where that mix gets louder.
#include <vector>

#include "compose/score.h"

namespace compose {

struct Stereo {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
};

// Every note of every voice, through sidechain pumping, echo and room, then a brickwall limiter and a
// normalisation to -1 dBFS.
Stereo render(const Song& song);

// How much louder the mix's treble gets at `frame`: its energy in the 5 ms after over the 5 ms before,
// the best over starts within +-`slack` frames. An onset that was really played scores well above 1.
double onset_rise(const Stereo& mix, long frame, long slack);

} // namespace compose
