#pragma once
#include <cstdint>
#include <string>

// The score carried from song to song, and the name the player enters at the end. One run lasts while the
// game runs: the name entry saves it and starts the score again from 0.
struct Run {
    int32_t score = 0;
    std::string name;
    // Why the run's line could not be added to the leaderboard (empty: it was), shown on the leaderboard.
    std::string save_problem;

    // The score as at least nine digits.
    std::string format_score() const;
};
