#pragma once
#include <span>

#include "app/screen_size.h"
#include "game/play_settings.h"
#include "game/run.h"
#include "geometry/math.h"
#include "rules/song_table.h"

class FightForecasts;
class ScreenFlow;
class PlayerLibrary;
class TextureCatalogue;

// What every screen is built with and hands on to the screens it queues: where it queues them, the
// game's pictures, the run, the switches that hold from song to song, the songs there are (the built-in
// ones, and the player's library when there is one), the logical screen size, and what is known of the
// library's fights before they are played. The entry point owns all
// of it for as long as the game runs.
struct GameContext {
    ScreenFlow& flow;
    TextureCatalogue& catalogue;
    Run& run;
    PlaySettings& settings;
    std::span<const Song> songs;
    vec2 screen_size = logical_screen_size;
    PlayerLibrary* library = nullptr;
    FightForecasts* forecasts = nullptr;
};
