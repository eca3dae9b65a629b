/*
 * Keeps the songs that ship with the game in one fixed table and joins a song's folder with its
 * file names into paths.
 */
#include "game/song_table.h"

#include <array>
#include <filesystem>

std::span<const Song> built_in_songs()
{
    // Static, because the returned span only points at this array. It is built on the first call
    // and lives until the program ends.
    static const std::array<Song, 3> songs{{
        {"Blend S", "Zyndra Sound Lab", "data/songs/BlendS", "BlendS.wav",
         "Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu", 1.0f, 10.0f, "blends_songart",
         "blends_background"},
        {"Marble Soda", "Zyndra Sound Lab", "data/songs/704213 Zyndra Sound Lab - Marble Soda", "Marble Soda.wav",
         "Zyndra Sound Lab - Marble Soda (Zyndra Charts) [Normal].osu", 1.5f, 10.0f, "marblesoda_songart",
         "marblesoda_background"},
        {"Pokemon Theme", "Zyndra Sound Lab", "data/songs/PokemonTheme", "00_poketv1open.mp3",
         "Zyndra Sound Lab - Pokemon Theme (Zyndra Charts) [Normal].osu", 2.0f, 10.0f, "pokemon_songart",
         "pokemon_background"},
    }};
    return songs;
}

// The built-in folders are relative, so the path resolves against the working folder, which
// game_main moves to the game's root.
std::string Song::audio_path() const { return (std::filesystem::path(folder) / audio_file).string(); }

std::string Song::beatmap_path() const { return (std::filesystem::path(folder) / beatmap_file).string(); }
