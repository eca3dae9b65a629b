/*
 * Steers the song time towards the heard music, using a running average of the offsets between the
 * two kept in a ring buffer with its sum.
 */
#include "game/song_clock.h"

#include <algorithm>
#include <cmath>

void SongClock::forget()
{
    count = 0;
    next = 0;
    sum = 0.0;
}

void SongClock::remember(double offset_ms)
{
    if (count == averaged_steps) {
        // Once the buffer is full, next points at the oldest offset, which must leave the sum
        // before it is overwritten.
        sum -= offsets[next];
    } else {
        ++count;
    }
    offsets[next] = offset_ms;
    sum += offset_ms;
    next = (next + 1) % averaged_steps;
}

void SongClock::music_moved(double ms)
{
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] += ms;
    }
    sum += ms * static_cast<double>(count);
}

double SongClock::advance(double song_ms, double step_ms, std::optional<double> heard_ms)
{
    paced_ms += step_ms;
    const double paced = song_ms + step_ms;
    if (!heard_ms) {
        return paced;
    }
    const double offset = *heard_ms - paced_ms;
    if (count > 0 && std::fabs(offset - average()) > song_clock_far_ms) {
        forget();
    }
    remember(offset);
    const double error = paced_ms + average() - paced;
    if (error > song_clock_far_ms) {
        return paced + error;
    }
    if (error < -song_clock_far_ms) {
        return song_ms;
    }
    // A 16 ms step with an error of 5 moves 18; the max stops a 1 ms step corrected by -2 from
    // going backwards.
    return std::max(song_ms, paced + std::clamp(error, -song_clock_most_correction_ms, song_clock_most_correction_ms));
}
