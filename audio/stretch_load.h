#pragma once

// How much of one processor core stretching music at `rate` (its pitch kept) takes on this machine: the
// time it takes to stretch a second of music, times the seconds of music a second of play goes through.
// Measured once per rate and process, on a second of CD-quality stereo.
double stretch_load(float rate);

// The most of a core the stretching may take: past it, a busy frame or the rest of the mix could starve
// the music, and the rate is refused rather than played stuttering.
inline constexpr double most_stretch_load = 0.5;
