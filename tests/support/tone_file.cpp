#include "support/tone_file.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <sndfile.h>

void write_tone(const std::string& path, ToneFormat format, float frequency, float seconds, int channels,
                float amplitude, int sample_rate)
{
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    switch (format) {
    case ToneFormat::wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case ToneFormat::aiff: info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16; break;
    case ToneFormat::mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    const auto frames = static_cast<size_t>(seconds * static_cast<float>(sample_rate));
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / sample_rate;
        const float value = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * t));
        for (int c = 0; c < channels; ++c) {
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
        }
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

double tone_energy(const std::vector<float>& stereo, float frequency, int sample_rate)
{
    // Goertzel's single-bin transform over the left channel.
    const size_t frames = stereo.size() / 2;
    const double w = 2.0 * std::numbers::pi * frequency / sample_rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        const double s0 = stereo[2 * f] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return frames == 0 ? 0.0 : power / (static_cast<double>(frames) * static_cast<double>(frames));
}

double rms(const std::vector<float>& stereo)
{
    double sum = 0.0;
    for (const float v : stereo) {
        sum += static_cast<double>(v) * v;
    }
    return stereo.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(stereo.size()));
}
