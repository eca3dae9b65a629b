#pragma once
#include "render/sprite.h"

class Player;

// A small mirrored sprite the boss drops on a beat. It sinks down the screen while steering towards the
// ship, faster when the ship is below it, and never climbs. The level keeps them by value.
class LittleEnemy : public Sprite {
public:
    explicit LittleEnemy(Texture* texture = nullptr);

    // One chasing step at 100 pixels per second; the heading is read from `player` each time.
    void update(float ms);

    // The ship every little enemy steers towards. The level points it at its player during setup;
    // while it is null the enemies only sink.
    static Player* player;
};
