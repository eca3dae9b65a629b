#pragma once
#include "app/level.h"
#include "game/game_context.h"
#include <memory>

// The base of the menu screens: the context they were built with, and the two song keys a player can use
// in a menu as well: H adds 250 to the run's score and hands over to whatever is queued next (ending the
// game when nothing is), and P switches the hitbox display for the songs that follow.
class MenuScreen : public Level {
public:
    explicit MenuScreen(const GameContext& context)
        : Level(context.screen_size.x, context.screen_size.y), context(context)
    {
    }

    void on_key(int key, int action, int mods) override;
    // Dropped archives are imported into the player's songs folder, a line on standard output for each;
    // what the last one did is kept for the screen to show. A dropped replay is watched when its map is
    // here and no run is under way, and the screen comes back after it (the main menu for any menu but song
    // select).
    void on_drop(const std::vector<std::string>& paths) override;
    // The screen to come back to after a replay dropped here.
    virtual std::unique_ptr<Level> after_watching();

    std::string last_import_message;

    GameContext context;
};
