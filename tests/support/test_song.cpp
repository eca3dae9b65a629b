/*
 * Copies the first built-in song, empties its folder and replaces both file paths.
 */
#include "support/test_song.h"

Song test_song(const std::filesystem::path& audio, const std::filesystem::path& beatmap)
{
    Song song = built_in_songs()[0];
    song.folder.clear();
    song.audio_file = audio.string();
    song.beatmap_file = beatmap.string();
    return song;
}
