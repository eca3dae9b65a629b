#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "player_files/player_options.h"
#include "player_files/practice.h"

// How song select orders the library's songs: by name (the library's own order: sets by name, a set's
// difficulties by object count), or by difficulty, easiest first.
enum class SongOrder { name, difficulty };

// Switches a player flips in one screen that hold for the songs that follow.
struct PlaySettings {
    // P: the hitboxes drawn over the ship, the boss, bullets, circles and enemies.
    bool show_hitboxes = false;
    // The player's options (the settings file's); the defaults until it is read.
    PlayerOptions options;
    // Where the options screen writes them when it is left (empty: nowhere).
    std::filesystem::path settings_file;
    // The options as the settings file held them when this game read it or last wrote it: a save writes
    // only what changed since, so another game's changes to the rest stay.
    PlayerOptions options_in_file;
    // What the main menu and the options screen say about the settings file when none of it could be read
    // (empty: nothing to say).
    std::string settings_notice;
    // The window mode the settings file keeps. -F makes one start fullscreen without changing it; a
    // change of the window in the options does.
    bool fullscreen_in_file = false;
    // The seed of every song's fight when one was asked for (--seed); otherwise each play draws its own.
    std::optional<uint64_t> fight_seed;
    // The beatmap of the row song select had selected last (empty: none yet): it comes back to it.
    std::string song_select_choice;
    // The order song select listed the library's songs in last: it comes back in it.
    SongOrder song_select_order = SongOrder::name;
    // What song select's songs are practised with, for the session: the rate and no-fail for every song,
    // a section for the map it was marked on (`practice_section_map`, a beatmap path) only.
    Practice practice;
    std::string practice_section_map;
    // The run's leaderboard: in the working folder, or the player's data folder when the game is installed.
    std::filesystem::path leaderboard_file = "leaderboard.txt";
};
