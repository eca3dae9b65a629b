/*
 * Builds the song row for a library entry, filling gaps in the map's names and deriving the boss's
 * figures from its summary.
 */
#include "game/library_song.h"

#include <algorithm>

float boss_health_rate_for(const BeatmapSummary& summary)
{
    // Clamping keeps the rate between 1 and 2.25, so a map claiming difficulty 12 counts as 10.
    return 1.f + std::clamp(summary.overall_difficulty, 0.f, 10.f) * 0.125f;
}

// The cast drops the fraction: 1001 ms gives 870.87, so 870.
int32_t expected_fight_ms(const BeatmapSummary& summary) { return static_cast<int32_t>(0.87 * summary.last_object_ms); }

Song song_for(const LibraryEntry& entry)
{
    Song song;
    song.title = entry.summary.title.empty() ? entry.beatmap_path.stem().string() : entry.summary.title;
    song.artist = entry.summary.artist.empty() ? "Unknown artist" : entry.summary.artist;
    song.folder = entry.set_folder.string();
    song.audio_file = entry.summary.audio_file;
    song.beatmap_file = entry.beatmap_path.filename().string();
    song.boss_health_rate = boss_health_rate_for(entry.summary);
    song.max_health = 10.f;
    song.stream_music = true;
    song.from_library = true;
    song.background_file = entry.summary.background;
    return song;
}
