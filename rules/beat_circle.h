#pragma once
#include <vector>

#include "entities/body.h"

class Player;

// A beat on its way in: launched from one side of the ship, it flies straight at it, shrinking, and is
// due when it is 90 px from the ship's centre. It follows the ship sideways while closing in.
class BeatCircle : public Body {
public:
    BeatCircle(Player* target, float speed, float hit_time);

    // Puts the circle at its start: `distance` beyond the 90 px mark on the side `direction` names
    // (1 left, 2 above, 3 right, 4 below).
    void place(int direction, float distance);
    void update(float ms);
    int get_direction() const { return direction; }
    float get_hit_time() const { return hit_time; }

    Player* target;
    float speed; // px per ms
    vec2 offset; // from the target's position
    int direction = 0;
    vec2 heading;
    float hit_time; // ms of song time
};

// How far from the ship's centre a circle is when it is due, and how long it travels before that.
constexpr float beat_mark_distance = 90.f;
constexpr float beat_launch_lead_ms = 1668.f;
constexpr float beat_path_length = 500.f;

// Builds a circle for the beat at `hit_time`, places it `distance` beyond the mark on its side at the given
// scale, and appends it; when it cannot be initialised it says so and appends nothing.
void spawn_beat_circle(int direction, float distance, float speed, float scale, float hit_time, Player* target,
                       ArenaPicture picture, std::vector<BeatCircle>& circles);
