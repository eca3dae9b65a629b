#pragma once
#include <optional>

// The song's time as the player hears it, in milliseconds. Every step of the rules moves it on by the
// step's time; when the audio layer can say where the music is heard (its playback position less the
// output's latency), the time is also drawn towards that, a little each step: the reports come in the
// device's mixing blocks, so following them at once would make the clock stutter. It never runs backwards
// and moves at most `song_clock_most_correction_ms` off the step's pace per step. A clock far behind the
// music (the steps dropped a stall) catches up at once; one far ahead (the music held up, or still in the
// output's buffer at the start) waits for it.
constexpr double song_clock_most_correction_ms = 2.0;
constexpr double song_clock_gain = 0.2;
constexpr double song_clock_far_ms = 100.0;

// The song time at the end of a step of `step_ms` from `song_ms`, given where the music is heard at that
// moment when it is known.
double advance_song_time(double song_ms, double step_ms, std::optional<double> heard_ms);
