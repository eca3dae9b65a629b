#pragma once
#include <cstdint>

#include "screens/button.h"

// One row of the leaderboard: a button whose label is the line, sorted by the score read from it.
class LeaderboardEntry : public Button {
public:
    using Button::Button;

    int32_t score = 0;
};
