/*
 * Keeps the built-in songs in one constant table and joins a song's folder with its file names
 * when a path is asked for.
 */
#include "rules/song_table.h"

#include <array>
#include <filesystem>

std::span<const Song> built_in_songs()
{
    // Built on the first call and kept until the program ends, so the span handed out stays valid.
    // Fields left out, such as stream_music, keep the defaults of Song.
    static const std::array<Song, 3> songs{{
        {.title = "Blend S",
         .artist = "Zyndra Sound Lab",
         .folder = "data/songs/BlendS",
         .audio_file = "BlendS.wav",
         .beatmap_file = "Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu",
         .boss_health_rate = 1.0f,
         .max_health = 10.0f,
         .cover_art = "blends_songart",
         .background = "blends_background"},
        {.title = "Marble Soda",
         .artist = "Zyndra Sound Lab",
         .folder = "data/songs/704213 Zyndra Sound Lab - Marble Soda",
         .audio_file = "Marble Soda.wav",
         .beatmap_file = "Zyndra Sound Lab - Marble Soda (Zyndra Charts) [Normal].osu",
         .boss_health_rate = 1.5f,
         .max_health = 10.0f,
         .cover_art = "marblesoda_songart",
         .background = "marblesoda_background"},
        {.title = "Pokemon Theme",
         .artist = "Zyndra Sound Lab",
         .folder = "data/songs/PokemonTheme",
         .audio_file = "00_poketv1open.mp3",
         .beatmap_file = "Zyndra Sound Lab - Pokemon Theme (Zyndra Charts) [Normal].osu",
         .boss_health_rate = 2.0f,
         .max_health = 10.0f,
         .cover_art = "pokemon_songart",
         .background = "pokemon_background"},
    }};
    return songs;
}

// The folder "data/songs/BlendS" and "BlendS.wav" join with one separator; the result is still
// relative to the working directory.
std::string Song::audio_path() const { return (std::filesystem::path(folder) / audio_file).string(); }

std::string Song::beatmap_path() const { return (std::filesystem::path(folder) / beatmap_file).string(); }
