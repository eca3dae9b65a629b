/*
 * Each init picks its background from the texture catalogue, then passes load a music path, a
 * beatmap path and two numbers, and returns load's result as its own.
 */
#include "game/song_levels.h"

bool Level1::init()
{
    background.set_texture(texture_catalogue->get("blends_background"));
    return load("data/songs/BlendS/BlendS.wav", "data/songs/BlendS/Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu",
                1.0f, 10.0f);
}

bool Level2::init()
{
    background.set_texture(texture_catalogue->get("marblesoda_background"));
    // The two adjacent literals below join into one beatmap path; a comma between them would make
    // an extra argument.
    return load("data/songs/704213 Zyndra Sound Lab - Marble Soda/Marble Soda.wav",
                "data/songs/704213 Zyndra Sound Lab - Marble Soda/"
                "Zyndra Sound Lab - Marble Soda (Zyndra Charts) [Normal].osu",
                1.5f, 10.0f);
}

bool Level3::init()
{
    background.set_texture(texture_catalogue->get("pokemon_background"));
    // The third argument climbs by level, 1.0, 1.5, then 2.0; the fourth stays 10.
    return load("data/songs/PokemonTheme/00_poketv1open.mp3",
                "data/songs/PokemonTheme/Zyndra Sound Lab - Pokemon Theme (Zyndra Charts) [Normal].osu", 2.0f,
                10.0f);
}
