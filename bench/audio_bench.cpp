// Audio costs, measured on the loopback device (no sound card needed):
//   build/bench/audio_bench
// Targets: a play call costs at most 20 us (median), and mixing 32 voices through the distortion and
// the reverb takes at most 5 % of one core (50 ms of CPU per second of audio mixed). A player's
// six-minute song (MP3 or OGG) loads as a stream in at most 1 s. Stretching music to another rate with its
// pitch kept costs at most 25 ms of CPU per second of music at any rate a player can choose (0.5x-2.0x),
// which at 2.0x is 5 % of a core.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "long_song.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/time_stretch.h"

namespace {

constexpr int rate = 44100;

// A stereo test tone written once for the whole run.
std::string tone_file(float seconds)
{
    const std::string path = "/tmp/zyndra-bench-tone-" + std::to_string(getpid()) + "-" +
                             std::to_string(static_cast<int>(seconds * 1000)) + ".wav";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        samples[2 * f] = samples[2 * f + 1] =
            0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 330.0 * static_cast<double>(f) / rate));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return path;
}

struct LoopbackSystem {
    LoopbackSystem()
    {
        FMOD::setManualRendering(true);
        FMOD_System_Create(&system);
        system->init(32, FMOD_INIT_NORMAL, nullptr);
        system->getMasterChannelGroup(&master);
    }
    ~LoopbackSystem() { system->release(); }
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
};

// One game event: a playSound on a sound already in memory. Past 32 voices every call takes a busy one.
void BM_PlaySound(benchmark::State& state)
{
    LoopbackSystem audio;
    const std::string path = tone_file(0.3f);
    FMOD::Sound* sound = nullptr;
    audio.system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound);
    FMOD::Channel* channel = nullptr;
    for (auto _ : state) {
        audio.system->playSound(sound, nullptr, false, &channel);
        benchmark::DoNotOptimize(channel);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_PlaySound)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One second of mix with 32 voices routed through a group carrying both effects, fully wet.
void BM_Mix32VoicesThroughEffects(benchmark::State& state)
{
    LoopbackSystem audio;
    const std::string path = tone_file(20.f);
    FMOD::Sound* sound = nullptr;
    audio.system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound);
    FMOD::ChannelGroup* music = nullptr;
    audio.system->createChannelGroup(nullptr, &music);
    audio.master->addGroup(music, true, nullptr);
    FMOD::DSP *distortion = nullptr, *reverb = nullptr;
    audio.system->createDSPByType(FMOD_DSP_TYPE_DISTORTION, &distortion);
    audio.system->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &reverb);
    music->addDSP(0, distortion);
    music->addDSP(0, reverb);
    for (FMOD::DSP* dsp : {distortion, reverb}) {
        dsp->setBypass(false);
        dsp->setWetDryMix(1.f / 3.f, 1.f, 0.f);
    }
    for (int i = 0; i < 32; ++i) {
        audio.system->playSound(sound, music, false, nullptr);
    }
    std::vector<float> mix(static_cast<size_t>(rate) * 2);
    for (auto _ : state) {
        audio.system->renderMix(mix.data(), rate);
        benchmark::DoNotOptimize(mix.data());
    }
    if (audio.system->playingVoices() != 32) {
        state.SkipWithError("voices ended during the measurement");
    }
    // Each iteration mixes one second of audio, so the CPU column read in ms / 10 is the percentage of a core.
    state.SetLabel("per second of audio");
    std::remove(path.c_str());
}
BENCHMARK(BM_Mix32VoicesThroughEffects)->Unit(benchmark::kMillisecond)->Iterations(15);

// createSound on a player's six-minute song (synthesised and encoded once per run, which is not
// measured): as a stream, as a library song's music is made, and decoded whole, as the built-in songs'
// is. Counters: the resident set the loaded sound adds (added_MB) and the most it added while loading
// (peak_MB, the decoded samples and OpenAL's copy of them side by side).
void BM_LoadLongSong(benchmark::State& state, bench::SongFormat format, FMOD_MODE mode)
{
    const std::string path = bench::long_song(format);
    LoopbackSystem audio;
    double added_mb = 0.0, peak_mb = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before_kb = bench::resident_now_kb();
        bench::reset_resident_peak();
        state.ResumeTiming();
        FMOD::Sound* sound = nullptr;
        if (audio.system->createSound(path.c_str(), mode, nullptr, &sound) != FMOD_OK) {
            state.SkipWithError("the song did not load");
            break;
        }
        state.PauseTiming();
        added_mb = std::max(added_mb, static_cast<double>(bench::resident_now_kb() - before_kb) / 1024.0);
        peak_mb = std::max(peak_mb, static_cast<double>(bench::resident_peak_kb() - before_kb) / 1024.0);
        sound->release();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added_mb;
    state.counters["peak_MB"] = peak_mb;
}
BENCHMARK_CAPTURE(BM_LoadLongSong, Mp3Streamed, bench::SongFormat::mp3, FMOD_CREATESTREAM)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_LoadLongSong, OggStreamed, bench::SongFormat::ogg, FMOD_CREATESTREAM)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_LoadLongSong, Mp3DecodedWhole, bench::SongFormat::mp3, FMOD_DEFAULT)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadLongSong, OggDecodedWhole, bench::SongFormat::ogg, FMOD_DEFAULT)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The stretcher alone on a second of stereo music (a chord, as it finds less to match in silence), pieces of
// 4096 frames in and out as a stream's refills give it: the time per iteration is its cost per second of
// music. Counter: the share of one core it takes while the music plays at that rate (core_percent).
void BM_TimeStretch(benchmark::State& state)
{
    const double tempo = static_cast<double>(state.range(0)) / 100.0;
    constexpr size_t piece = 4096;
    std::vector<float> music(static_cast<size_t>(rate) * 2);
    for (size_t f = 0; f < music.size() / 2; ++f) {
        const double t = static_cast<double>(f) / rate;
        music[2 * f] = music[2 * f + 1] = static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                                             0.2 * std::sin(2.0 * std::numbers::pi * 277.2 * t) +
                                                             0.1 * std::sin(2.0 * std::numbers::pi * 329.6 * t));
    }
    std::vector<float> out(piece * 2);
    FMOD::TimeStretch stretch(2, rate);
    stretch.set_tempo(tempo);
    size_t produced = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        for (size_t f = 0; f < music.size() / 2; f += piece) {
            stretch.put(music.data() + 2 * f, std::min(piece, music.size() / 2 - f));
            while (const size_t taken = stretch.take(out.data(), piece)) {
                produced += taken;
            }
        }
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    // A second of play at the rate goes through `tempo` seconds of music.
    state.counters["core_percent"] = 100.0 * tempo * seconds / static_cast<double>(state.iterations());
    state.counters["out_s_per_music_s"] =
        static_cast<double>(produced) / rate / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TimeStretch)->Arg(50)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
