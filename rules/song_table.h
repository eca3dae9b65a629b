#pragma once
#include <span>
#include <string>

// What makes a song: its names, where its files are, how tough its boss is, and its pictures (catalogue
// names). The run plays the built-in songs in table order; song select lists them in that order.
struct Song {
    std::string title;
    std::string artist;
    // Under the working directory.
    std::string folder;
    std::string audio_file;
    std::string beatmap_file;
    // Boss health points per second of music.
    float boss_health_rate = 1.f;
    // The ship's health at the start.
    float max_health = 10.f;
    std::string cover_art;
    std::string background;
    // A player's song may be long: its music is read as it plays rather than decoded whole first.
    bool stream_music = false;
    // A song of the player's library keeps its best score, and brings its own background picture (a file
    // in its folder; empty when it has none) instead of one of the catalogue's.
    bool from_library = false;
    std::string background_file{};
    // A library map's difficulty name ("Hard"); empty for the built-in songs.
    std::string difficulty{};

    // The files inside the folder.
    std::string audio_path() const;
    std::string beatmap_path() const;
};

// The three songs the game ships with.
std::span<const Song> built_in_songs();
