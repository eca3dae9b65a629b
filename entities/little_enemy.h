#pragma once
#include "entities/body.h"

class Player;

// A small mirrored enemy the boss drops on a beat. It sinks down the screen while steering towards the
// ship, faster when the ship is below it, and never climbs. The level keeps them by value.
class LittleEnemy : public Body {
public:
    LittleEnemy();

    // One chasing step at 100 pixels per second towards the ship; without a ship it only sinks.
    void update(float ms, const Player* ship);
};
