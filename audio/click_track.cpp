/*
 * Builds a mono track in memory, silence with a fading sine burst on each beat, and writes it as a
 * wave file.
 */
#include "audio/click_track.h"

#include <cmath>

#include "platform/audio/sound_file.h"

bool write_click_track(const std::filesystem::path& file, double beat_ms, double seconds)
{
    constexpr int rate = 44100;
    FMOD::DecodedSound track;
    track.channels = 1;
    track.sample_rate = rate;
    const auto frames = static_cast<size_t>(seconds * rate);
    track.samples.assign(frames, 0.f);
    // Cut to whole samples: 500 ms gives 22050. The loop needs at least one sample here to
    // advance.
    const auto period = static_cast<size_t>(beat_ms * rate / 1000.0);
    // 25 ms of a 1760 Hz tone dying away: sharp enough to tap to.
    const auto click = static_cast<size_t>(0.025 * rate);
    for (size_t start = 0; start < frames; start += period) {
        for (size_t i = 0; i < click && start + i < frames; ++i) {
            // Time counts from the click's own start, so all clicks sound alike.
            const double t = static_cast<double>(i) / rate;
            track.samples[start + i] =
                static_cast<float>(0.6 * std::sin(2.0 * M_PI * 1760.0 * t) * std::exp(-t * 160.0));
        }
    }
    return FMOD::write_wave_file(file.string(), track);
}
