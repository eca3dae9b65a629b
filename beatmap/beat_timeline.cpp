#include "beatmap/beat_timeline.h"

Beat::Beat(float time, float delta, int x, int y, float aux)
    : time(time), delta(delta), x(x), y(y), aux(aux), direction(beat_direction(x, y))
{
}

int beat_direction(int x, int y)
{
    // The 512x384 playfield inside a 640x480 frame, mapped to the unit square (y down).
    const float nx = (64.f + static_cast<float>(x)) / 640.f;
    const float ny = (48.f + static_cast<float>(y)) / 480.f;
    const float d = nx - ny;
    const float e = -1.f * (nx + ny) + 1.f;
    if ((d == 0.f && e == 0.f) || (d < 0.f && e >= 0.f)) {
        return 1; // along the left edge
    }
    if (d >= 0.f && e >= 0.f) {
        return 2; // along the top edge
    }
    if (d >= 0.f && e < 0.f) {
        return 3; // along the right edge
    }
    return 4; // along the bottom edge
}

BeatTimeline::BeatTimeline(const Beatmap& beatmap)
{
    beats.reserve(beatmap.hitObjects.size());
    int32_t previous = 0;
    for (const HitObject& object : beatmap.hitObjects) {
        // Integer subtraction first (wide enough for any two times): out-of-order objects give negative deltas.
        const float delta = static_cast<float>(static_cast<int64_t>(object.time) - previous);
        previous = object.time;
        beats.emplace_back(static_cast<float>(object.time), delta, object.x, object.y, 0.f);
    }
}
