#pragma once
// The beatmap of a song, charted from its note data and checked against its rendered mix.
#include <string>
#include <vector>

#include "compose/render.h"
#include "compose/score.h"

namespace compose {

struct ChartObject {
    double beat = 0.0;
    int time_ms = 0;
    int x = 256, y = 192;
    int kind = 1; // 1 circle, 2 slider, 8 spinner
    bool new_combo = false;
    int direction = 1;     // the side its beat circle flies in from, 1 left .. 4 bottom
    double end_beat = 0.0; // sliders and spinners
    int end_ms = 0;
    double slider_px = 0.0;
    std::string curve; // slider path, "B|x:y|x:y"
    int pitch = -1;    // the lead note it follows, if any
    double rise = 0.0; // how much louder the mix gets on it
};

struct Chart {
    std::vector<ChartObject> objects;
    int candidates = 0; // onsets in the note data on the chart's grid
    int too_quiet = 0;  // of those, the ones the mix does not make clearly heard
};

Chart chart_song(const Song& song, const Stereo& mix);

// "Artist - Title (Creator) [Version].osu"
std::string beatmap_file_name(const Song& song);
// The whole .osu file, format v14.
std::string beatmap_text(const Song& song, const Chart& chart);

} // namespace compose
