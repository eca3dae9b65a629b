#include "game/song_clock.h"

#include <algorithm>

double advance_song_time(double song_ms, double step_ms, std::optional<double> heard_ms)
{
    const double paced = song_ms + step_ms;
    if (!heard_ms) {
        return paced;
    }
    const double error = *heard_ms - paced;
    if (error > song_clock_far_ms) {
        return *heard_ms;
    }
    if (error < -song_clock_far_ms) {
        return song_ms;
    }
    const double correction = std::clamp(error * song_clock_gain, -song_clock_most_correction_ms,
                                         song_clock_most_correction_ms);
    return std::max(song_ms, paced + correction);
}
