/*
 * Makes test sounds and measures them. The two writers compute interleaved float samples in memory
 * and hand them to one shared function, which encodes them through libsndfile. The two measuring
 * functions take decoded samples and return a single number, so a test can check for a pitch or a
 * loudness without comparing samples one by one.
 */
#include "support/tone_file.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <sndfile.h>

namespace {

// The samples are interleaved and their count is expected to be a multiple of channels. Throws
// when the file cannot be opened for writing.
void write_samples(const std::string& path, ToneFormat format, int channels, int sample_rate,
                   const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    switch (format) {
    case ToneFormat::wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case ToneFormat::aiff: info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16; break;
    case ToneFormat::flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case ToneFormat::ogg: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case ToneFormat::mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    // A second at a time: libsndfile's MP3 encoder crashes on a few minutes given in one call.
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    for (sf_count_t done = 0; done < frames;) {
        // At 44100 Hz, 2.5 seconds go out as 44100, 44100 and 22050 frames. Counts here are
        // frames, hence the multiplication by channels when indexing samples.
        const sf_count_t chunk = std::min<sf_count_t>(frames - done, sample_rate);
        sf_writef_float(file, &samples[static_cast<size_t>(done * channels)], chunk);
        done += chunk;
    }
    sf_close(file);
}

} // namespace

void write_tone(const std::string& path, ToneFormat format, float frequency, float seconds, int channels,
                float amplitude, int sample_rate)
{
    const auto frames = static_cast<size_t>(seconds * static_cast<float>(sample_rate));
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / sample_rate;
        const float value = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * t));
        for (int c = 0; c < channels; ++c) {
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
        }
    }
    write_samples(path, format, channels, sample_rate, samples);
}

void write_sweep(const std::string& path, ToneFormat format, float seconds, int channels, int sample_rate)
{
    const auto frames = static_cast<size_t>(seconds * static_cast<float>(sample_rate));
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    // Over 10 seconds this is 180 Hz per second, so the first channel passes 1100 Hz at the
    // halfway point.
    const double rise = (2000.0 - 200.0) / seconds; // Hz per second
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / sample_rate;
        // The loudness moves between 0.2 and 0.4, one swell taking about 1.4 seconds.
        const double swell = 0.3 + 0.1 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
        for (int c = 0; c < channels; ++c) {
            const double start = 200.0 * (c + 1);
            // The phase is the integral of the rising frequency, start + rise * t, which is where
            // the halved square comes from. Multiplying the current frequency by t instead would
            // make the pitch climb twice as fast. The second channel starts at 400 Hz and stays
            // 200 Hz above the first.
            const double phase = 2.0 * std::numbers::pi * (start * t + rise * t * t / 2.0);
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(swell * std::sin(phase));
        }
    }
    write_samples(path, format, channels, sample_rate, samples);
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
    // Dividing by the squared frame count keeps the result independent of length: a sine of
    // amplitude 0.5 at this frequency gives about 0.0625, a quarter of its squared amplitude. No
    // frames give 0.
    return frames == 0 ? 0.0 : power / (static_cast<double>(frames) * static_cast<double>(frames));
}

double rms(const std::vector<float>& stereo)
{
    double sum = 0.0;
    for (const float v : stereo) {
        sum += static_cast<double>(v) * v;
    }
    // A full sine of amplitude 0.5 gives about 0.354; an empty run gives 0 instead of dividing by
    // zero.
    return stereo.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(stereo.size()));
}
