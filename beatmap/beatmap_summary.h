#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

// What song select shows and plays of a beatmap, read from a .osu file without building the whole record:
// quick enough for thousands of files, and quiet (nothing is echoed, unlike the full reader).
struct BeatmapSummary {
    std::string title;
    std::string artist;
    std::string creator;
    std::string difficulty_name;
    std::string audio_file;
    // The picture of the [Events] background line; empty when there is none.
    std::string background;
    // From the first hit object to the last one's time.
    int32_t length_ms = 0;
    int32_t last_object_ms = 0;
    double bpm = 0.0;
    int32_t object_count = 0;
    // Where the preview starts (the file's PreviewTime; -1 when it gives none).
    int32_t preview_ms = -1;
    float hp_drain = 0.f;
    float overall_difficulty = 0.f;
    float approach_rate = 0.f;
    float circle_size = 0.f;
    // The game mode the map was made for (the file's Mode: 0 standard, 1 taiko, 2 catch, 3 mania). Every
    // map is played here as circles; a map of another mode is played converted.
    int32_t mode = 0;
};

// A mode's name as players know it ("taiko", "catch", "mania"), "standard" for 0, or "mode N".
std::string beatmap_mode_name(int32_t mode);

// Nullopt (and the reason in `why`) when the stream is not an .osu beatmap (no "osu file format" header)
// or holds no hit objects.
std::optional<BeatmapSummary> summarize_beatmap(std::istream& stream, std::string* why = nullptr);
