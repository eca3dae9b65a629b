#pragma once

// Switches a player flips in one screen that hold for the songs that follow.
struct PlaySettings {
    // P: the hitboxes drawn over the ship, the boss, bullets, circles and enemies.
    bool show_hitboxes = false;
};
