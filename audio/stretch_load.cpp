/*
 * Times a real stretch of generated stereo sound and turns it into a share of one core,
 * remembering the answer for each rate. The first call for a rate does the whole work on the
 * caller's thread; later ones only look it up.
 */
#include "audio/stretch_load.h"

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <vector>

#include "platform/audio/time_stretch.h"

double stretch_load(float rate)
{
    static std::mutex lock;
    static std::map<float, double> measured;
    // Held during the measurement too, so two threads never time at once or measure the same rate
    // twice.
    const std::lock_guard held(lock);
    if (const auto known = measured.find(rate); known != measured.end()) {
        return known->second;
    }
    constexpr int sample_rate = 44100;
    constexpr size_t piece = 4096;
    // A chord, so that the stretch has something to match: silence costs it less than music.
    std::vector<float> input(piece * 2);
    std::vector<float> output(piece * 2);
    FMOD::TimeStretch stretch(2, sample_rate);
    stretch.set_tempo(rate);
    const auto began = std::chrono::steady_clock::now();
    size_t frame = 0;
    // Whole pieces only: 11 of 4096 make 45056 frames, about 1.02 seconds, hence the division by
    // the real count below.
    for (; frame < sample_rate; frame += piece) {
        for (size_t i = 0; i < piece; ++i) {
            const double t = static_cast<double>(frame + i) / sample_rate;
            const auto v = static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                              0.2 * std::sin(2.0 * std::numbers::pi * 277.0 * t));
            input[2 * i] = input[2 * i + 1] = v;
        }
        stretch.put(input.data(), piece);
        // Emptied after each piece, so that producing the output is timed as well.
        while (stretch.take(output.data(), piece) > 0) {
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double music_seconds = static_cast<double>(frame) / sample_rate;
    // A second of play goes through `rate` seconds of music.
    const double load = seconds / music_seconds * rate;
    measured[rate] = load;
    return load;
}
