// The synthesised effect sounds in data/audio/: readable, in the format the game loads, with headroom
// for overlapping voices, click-free ends, timing grades that are told apart by pitch, and a
// generator that reproduces them byte for byte.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "support/scratch_dir.h"

namespace {

const std::string audio_dir = "data/audio/";

struct Sound {
    SF_INFO info{};
    std::vector<double> samples;
};

// Reads a whole file as doubles in [-1, 1]; `info.frames` stays 0 when the file cannot be opened.
Sound read_sound(const std::string& path)
{
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (!file) {
        sound.info.frames = 0;
        return sound;
    }
    std::vector<double> interleaved(static_cast<size_t>(sound.info.frames * sound.info.channels));
    interleaved.resize(static_cast<size_t>(sf_readf_double(file, interleaved.data(), sound.info.frames)) *
                       static_cast<size_t>(sound.info.channels));
    sf_close(file);
    for (size_t i = 0; i < interleaved.size(); i += static_cast<size_t>(sound.info.channels)) {
        sound.samples.push_back(interleaved[i]); // first channel is enough: they are mono
    }
    return sound;
}

// The frequency (Hz) with the most energy in the loudest 50 ms of the sound, from a Hann-windowed
// DFT evaluated every 2 Hz between 40 Hz and 6 kHz.
double dominant_frequency(const std::vector<double>& x, int rate)
{
    const size_t window = static_cast<size_t>(rate / 20);
    const size_t hop = window / 10;
    size_t loudest = 0;
    double loudest_energy = -1.0;
    for (size_t start = 0; start + window <= x.size(); start += hop) {
        double energy = 0.0;
        for (size_t i = start; i < start + window; ++i)
            energy += x[i] * x[i];
        if (energy > loudest_energy) {
            loudest_energy = energy;
            loudest = start;
        }
    }
    std::vector<double> windowed(window);
    for (size_t i = 0; i < window; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window - 1));
        windowed[i] = hann * x[loudest + i];
    }
    double best_hz = 0.0;
    double best_power = -1.0;
    for (double hz = 40.0; hz <= 6000.0; hz += 2.0) {
        // One DFT bin, its complex exponential advanced by rotation instead of a sin/cos per sample.
        const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        std::complex<double> phasor = 1.0;
        std::complex<double> sum = 0.0;
        for (double v : windowed) {
            sum += v * phasor;
            phasor *= turn;
        }
        if (std::norm(sum) > best_power) {
            best_power = std::norm(sum);
            best_hz = hz;
        }
    }
    return best_hz;
}

struct Expected {
    const char* file;
    int container; // SF_FORMAT_WAV or SF_FORMAT_AIFF
    double min_seconds;
    double max_seconds;
};

const Expected sounds[] = {
    {"134768_player_hit.wav", SF_FORMAT_WAV, 0.25, 0.4},
    {"345551_enemy_Spawn.wav", SF_FORMAT_WAV, 0.15, 0.3},
    {"player_death_106595_119456.wav", SF_FORMAT_WAV, 1.0, 1.5},
    {"13750_198850_perfect_timing.wav", SF_FORMAT_WAV, 0.15, 0.25},
    {"13750_good_timing.aif", SF_FORMAT_AIFF, 0.12, 0.2},
    {"13750__bad_timing.wav", SF_FORMAT_WAV, 0.12, 0.2},
};

TEST(EffectSounds, FormatLevelAndEnds)
{
    for (const Expected& expected : sounds) {
        SCOPED_TRACE(expected.file);
        const Sound sound = read_sound(audio_dir + expected.file);
        ASSERT_GT(sound.info.frames, 0) << "missing, unreadable or empty";
        EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, expected.container);
        EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(sound.info.samplerate, 44100);
        EXPECT_EQ(sound.info.channels, 1);

        const double seconds = static_cast<double>(sound.info.frames) / sound.info.samplerate;
        EXPECT_GE(seconds, expected.min_seconds);
        EXPECT_LE(seconds, expected.max_seconds);

        // Loud enough to be heard, quiet enough that overlapping voices keep their headroom.
        double peak = 0.0;
        double sum = 0.0;
        for (double v : sound.samples) {
            peak = std::max(peak, std::abs(v));
            sum += v;
        }
        EXPECT_GE(peak, 0.2);
        EXPECT_LE(peak, 0.5);
        EXPECT_LT(std::abs(sum / static_cast<double>(sound.samples.size())), 0.005) << "DC offset";

        // Starting or stopping away from zero is heard as a click every time the sound plays.
        EXPECT_LT(std::abs(sound.samples.front()), 0.002);
        EXPECT_LT(std::abs(sound.samples.back()), 0.002);
    }
}

TEST(EffectSounds, TimingGradesSitInSeparateRegisters)
{
    const Sound perfect = read_sound(audio_dir + "13750_198850_perfect_timing.wav");
    const Sound good = read_sound(audio_dir + "13750_good_timing.aif");
    const Sound bad = read_sound(audio_dir + "13750__bad_timing.wav");
    ASSERT_GT(perfect.samples.size(), 44100u / 20);
    ASSERT_GT(good.samples.size(), 44100u / 20);
    ASSERT_GT(bad.samples.size(), 44100u / 20);

    const double perfect_hz = dominant_frequency(perfect.samples, perfect.info.samplerate);
    const double good_hz = dominant_frequency(good.samples, good.info.samplerate);
    const double bad_hz = dominant_frequency(bad.samples, bad.info.samplerate);
    // PERFECT close to a fifth or more above GOOD, and GOOD well over an octave above BAD.
    EXPECT_GT(perfect_hz, 1.45 * good_hz) << perfect_hz << " Hz against " << good_hz << " Hz";
    EXPECT_GT(good_hz, 3.0 * bad_hz) << good_hz << " Hz against " << bad_hz << " Hz";
    // BAD is the low one, and no grade pierces: the timing sounds play on nearly every beat.
    EXPECT_LT(bad_hz, 250.0);
    EXPECT_LT(perfect_hz, 2500.0);
}

std::vector<char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generator uses no clock and a fixed noise seed: running it again reproduces the installed files.
TEST(EffectSounds, GeneratorReproducesTheInstalledFiles)
{
    const ScratchDir out;
    const std::string command = std::string("'") + ZYNDRA_MAKE_EFFECT_SOUNDS + "' '" + out.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const Expected& expected : sounds) {
        SCOPED_TRACE(expected.file);
        const std::vector<char> installed = file_bytes(audio_dir + expected.file);
        ASSERT_FALSE(installed.empty());
        EXPECT_TRUE(installed == file_bytes((out.path() / expected.file).string())) << "bytes differ";
    }
}

} // namespace
