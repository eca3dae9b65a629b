// A long song of our own for the loading benchmarks, as a player's library might hold: six minutes of
// drums, bass, a chord pad and a lead at 120 beats a minute, stereo at 44.1 kHz, synthesised here and
// written once per run as MP3 (constant 256 kbit/s, 11.5 MB) or OGG Vorbis (libsndfile's default quality,
// about 70 kbit/s here), a second at a time.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include <sndfile.h>

namespace bench {

enum class SongFormat { mp3, ogg };

inline const char* extension(SongFormat format) { return format == SongFormat::mp3 ? ".mp3" : ".ogg"; }

// The run's own folder under /tmp, made at the first call and removed when the program ends.
inline const std::filesystem::path& scratch_folder()
{
    struct Folder {
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zyndra-bench-song-" + std::to_string(getpid()));
    };
    static const Folder folder;
    return folder.path;
}

// One stereo second of the song, `second` seconds in.
inline void synthesise_second(int second, std::vector<float>& stereo)
{
    constexpr int rate = 44100;
    constexpr double two_pi = 2.0 * std::numbers::pi;
    constexpr double beat = 0.5;
    // A bar (four beats) on each chord: A minor, F, C, G, as roots and triads in Hz.
    static constexpr double roots[4] = {55.0, 43.65, 65.41, 49.0};
    static constexpr double triads[4][3] = {
        {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {261.63, 329.63, 392.0}, {196.0, 246.94, 293.66}};
    static constexpr double scale[5] = {440.0, 523.25, 587.33, 659.25, 783.99};
    stereo.resize(static_cast<size_t>(rate) * 2);
    uint32_t noise = 0x9e3779b9u ^ static_cast<uint32_t>(second);
    for (int f = 0; f < rate; ++f) {
        const double t = second + static_cast<double>(f) / rate;
        const double in_beat = std::fmod(t, beat);
        const auto bar = static_cast<int>(t / (4 * beat)) % 4;
        // Kick on every beat: a falling sine.
        const double kick_phase = 45.0 * in_beat + 3.0 * (1.0 - std::exp(-in_beat * 20.0));
        const double kick = 0.5 * std::exp(-in_beat * 9.0) * std::sin(two_pi * kick_phase);
        // Hats on the off-beats: short bursts of noise.
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        const double off = std::fmod(t + beat / 2, beat);
        const double hat = 0.12 * std::exp(-off * 40.0) * white;
        // Bass: the root's first four harmonics, plucked each eighth.
        const double eighth = std::fmod(t, beat / 2);
        double bass = 0.0;
        for (int h = 1; h <= 4; ++h) {
            bass += std::sin(two_pi * roots[bar] * h * t) / h;
        }
        bass *= 0.18 * std::exp(-eighth * 4.0);
        // Pad: the triad, slightly detuned between the ears.
        double left = 0.0, right = 0.0;
        for (const double note : triads[bar]) {
            left += std::sin(two_pi * note * t);
            right += std::sin(two_pi * note * 1.003 * t);
        }
        left *= 0.05;
        right *= 0.05;
        // Lead: a note of the scale per eighth, picked by the eighth's number.
        const auto eighth_number = static_cast<uint32_t>(t / (beat / 2));
        const double lead_note = scale[(eighth_number * 2654435761u >> 13) % 5];
        const double lead = 0.08 * std::exp(-eighth * 3.0) *
                            (std::sin(two_pi * lead_note * t) + 0.3 * std::sin(two_pi * 2 * lead_note * t));
        // Mixed down so that it never clips.
        stereo[2 * static_cast<size_t>(f)] = static_cast<float>(0.7 * (kick + hat + bass + left + 0.8 * lead));
        stereo[2 * static_cast<size_t>(f) + 1] =
            static_cast<float>(0.7 * (kick + 0.7 * hat + bass + right + 1.2 * lead));
    }
}

// The song's file (written at the first call for its format).
inline std::string long_song(SongFormat format, int seconds = 360)
{
    const std::filesystem::path path = scratch_folder() / ("song" + std::to_string(seconds) + "s" + extension(format));
    if (std::filesystem::exists(path)) {
        return path.string();
    }
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format =
        format == SongFormat::mp3 ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return {};
    }
    if (format == SongFormat::mp3) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = 0.2; // 0 is libsndfile's highest bit rate, 1 its lowest
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    std::vector<float> second;
    for (int s = 0; s < seconds; ++s) {
        synthesise_second(s, second);
        sf_writef_float(file, second.data(), 44100);
    }
    sf_close(file);
    return path.string();
}

// A beatmap for the song: a circle on every other beat, alternating sides.
inline std::string long_song_beatmap(int seconds = 360)
{
    const std::filesystem::path path = scratch_folder() / ("map" + std::to_string(seconds) + "s.osu");
    std::ofstream map(path);
    map << "osu file format v14\n\n[Metadata]\nTitle:Long Bench Song\nArtist:Zyndra\n\n[HitObjects]\n";
    for (int ms = 2000; ms < seconds * 1000 - 2000; ms += 1000) {
        map << (ms % 2000 == 0 ? "0,192," : "256,0,") << ms << ",1,0\n";
    }
    return path.string();
}

// The resident set now and its peak since the last reset, in kB.
inline long status_kb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        if (name == key) {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}
inline long resident_now_kb() { return status_kb("VmRSS:"); }
inline long resident_peak_kb() { return status_kb("VmHWM:"); }
// Starts the peak over from the resident set now.
inline void reset_resident_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace bench
