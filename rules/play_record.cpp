/*
 * Keeps the tally of a play as the rules report it, adding to lists and setting marks that later
 * calls do not undo.
 */
#include "rules/play_record.h"

const char* grade_name(Grade grade)
{
    switch (grade) {
    case Grade::perfect: return "perfect";
    case Grade::good: return "good";
    case Grade::bad: return "bad";
    }
    return "bad";
}

void PlayRecord::reserve(size_t circles)
{
    presses.reserve(circles);
    missed_beats_ms.reserve(circles);
}

void PlayRecord::judged(float beat_ms, float pressed_at_ms, Grade grade)
{
    // The error is signed: a beat at 1,000 ms pressed at 1,012 ms is stored as +12.
    presses.push_back({beat_ms, pressed_at_ms - beat_ms, grade});
}

void PlayRecord::mark_paused(float song_time_ms, float first_beat_ms, float last_beat_ms)
{
    if (song_time_ms > first_beat_ms && song_time_ms < last_beat_ms) {
        paused = true;
    }
}

void PlayRecord::ended(float song_time_ms)
{
    if (!ended_at_ms) {
        ended_at_ms = song_time_ms;
    }
}
