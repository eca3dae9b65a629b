#pragma once
#include <string>
#include <vector>

enum class ToneFormat { wav, aiff, flac, ogg, mp3 };

// Writes a sine tone (the same on every channel) as a sound file.
void write_tone(const std::string& path, ToneFormat format, float frequency, float seconds, int channels = 1,
                float amplitude = 0.5f, int sample_rate = 44100);

// Writes a sound that never repeats itself: a sweep from 200 Hz to 2 kHz under a slow swell, a different
// one on each channel, so that a piece of it played twice, early or late is heard as wrong.
void write_sweep(const std::string& path, ToneFormat format, float seconds, int channels = 2, int sample_rate = 44100);

// Energy of one frequency in a run of interleaved stereo frames (left channel), per frame.
double tone_energy(const std::vector<float>& stereo, float frequency, int sample_rate = 44100);
// Root mean square of interleaved stereo frames (both channels).
double rms(const std::vector<float>& stereo);
