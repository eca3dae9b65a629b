// Beatmaps of a chosen shape, for measuring fights over many kinds of song: how long, how dense, and
// whether the objects come evenly, in streams, or with one long break.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

enum class MapPattern { even, streams, long_break };

struct MapShape {
    const char* name;
    // The time of the last object.
    double seconds;
    // Objects per second over the map's length.
    double per_second;
    MapPattern pattern = MapPattern::even;
    float overall_difficulty = 5.f;
    // The first object's time.
    double first_ms = 956.0;
};

// The .osu text of a map of that shape: its first object at first_ms (by default sooner than a circle's
// flight), the positions scattered over the playfield so that circles come from every side.
inline std::string generated_map(const MapShape& shape)
{
    std::ostringstream map;
    map << "osu file format v14\n\n[General]\nAudioFilename: audio.mp3\nMode: 0\n\n[Metadata]\nTitle:" << shape.name
        << "\nArtist:Zyndra\nCreator:Zyndra\nVersion:Generated\n\n[Difficulty]\nOverallDifficulty:"
        << shape.overall_difficulty << "\n\n[TimingPoints]\n0,500,4,2,0,100,1,0\n\n[HitObjects]\n";
    const double first = shape.first_ms;
    const double last = shape.seconds * 1000.0;
    const auto count = static_cast<int64_t>(shape.seconds * shape.per_second);
    uint32_t scatter = 12345u;
    const auto place = [&](double time) {
        scatter = scatter * 1664525u + 1013904223u;
        const uint32_t x = (scatter >> 8) % 513u;
        const uint32_t y = (scatter >> 20) % 385u;
        map << x << ',' << y << ',' << static_cast<int64_t>(time) << ",1,0\n";
    };
    if (count < 2) {
        place(last);
        return map.str();
    }
    switch (shape.pattern) {
    case MapPattern::even:
        for (int64_t i = 0; i < count; ++i) {
            place(first + (last - first) * static_cast<double>(i) / static_cast<double>(count - 1));
        }
        break;
    case MapPattern::streams: {
        // Runs of 16 at four times the average pace, with rests between them.
        const int64_t runs = (count + 15) / 16;
        const double run_length = (last - first) / static_cast<double>(runs);
        const double gap = run_length / 64.0;
        for (int64_t i = 0; i < count; ++i) {
            const int64_t run = i / 16;
            const double time = i == count - 1
                                    ? last
                                    : first + run_length * static_cast<double>(run) + gap * static_cast<double>(i % 16);
            place(time);
        }
        break;
    }
    case MapPattern::long_break: {
        // Evenly, but nothing from 40 % to 65 % of the way.
        const double break_start = first + (last - first) * 0.4;
        const double break_length = (last - first) * 0.25;
        for (int64_t i = 0; i < count; ++i) {
            double time =
                first + (last - first - break_length) * static_cast<double>(i) / static_cast<double>(count - 1);
            if (time >= break_start) {
                time += break_length;
            }
            place(time);
        }
        break;
    }
    }
    return map.str();
}
