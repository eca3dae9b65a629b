#include "rules/library_song.h"

Song song_for(const LibraryEntry& entry)
{
    Song song;
    song.title = entry.summary.title.empty() ? entry.beatmap_path.stem().string() : entry.summary.title;
    song.artist = entry.summary.artist.empty() ? "Unknown artist" : entry.summary.artist;
    song.folder = entry.set_folder.string();
    song.audio_file = entry.summary.audio_file;
    song.beatmap_file = entry.beatmap_path.filename().string();
    song.max_health = 10.f;
    song.stream_music = true;
    song.from_library = true;
    song.background_file = entry.summary.background;
    // Behind a set without a picture of its own (or one that cannot be read): the game's own space.
    song.background = "blends_background";
    song.difficulty = entry.summary.difficulty_name;
    return song;
}
