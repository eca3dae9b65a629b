// A song level on a player's six-minute song (MP3 at 256 kbit/s, or OGG Vorbis), started as song select
// starts a library song, its music streamed, against the same level with the music decoded whole (as the
// built-in songs are).
//
// Targets for the streamed level: it loads (init) in at most 1 s, and the process stays under 150 MB
// resident while the level plays. Counters, from the last round (the first makes what is made once per
// process): resident_MB is the process's resident set after a second of play (a frame drawn every
// 16.7 ms, the music playing on the game's own output), peak_MB the highest it was from the start of the
// load to then, added_MB what the level added to the set before it. The process holds the texture
// catalogue's pictures, as the game does.
//
// A practised song's frames: target, the frame's update and draw take no longer at any rate than at 1.00x
// (the stretching is the feeder thread's), and the whole process's share of a core grows by at most 5
// points at 2.00x.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "bench_support.h"
#include "frame_support.h"
#include "game/song_level.h"
#include "long_song.h"
#include "platform/audio/audio_system.h"

namespace {

void BM_LibrarySongLevel(benchmark::State& state, bench::SongFormat format, bool stream)
{
    FMOD::setManualRendering(false);
    const std::filesystem::path music = bench::long_song(format);
    Song song = built_in_songs()[0];
    song.folder = music.parent_path().string();
    song.audio_file = music.filename().string();
    song.beatmap_file = std::filesystem::path(bench::long_song_beatmap()).filename().string();
    song.stream_music = stream;
    double resident_mb = 0.0, peak_mb = 0.0, added_mb = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before_kb = bench::resident_now_kb();
        bench::reset_resident_peak();
        state.ResumeTiming();

        SongLevel level(bench::game().context({1600.f, 900.f}), song);
        {
            bench::QuietStdout quiet;
            if (!level.init()) {
                state.SkipWithError(("the level did not start: " + level.load_error).c_str());
                break;
            }
        }

        state.PauseTiming();
        for (int frame = 0; frame < 60; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            level.update(1000.f / 60.f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            level.draw();
            bench::draw_batch();
            glfwSwapBuffers(glfwGetCurrentContext());
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        if (!level.sound_bank.is_playing(level.sound_bank.get_music_channel())) {
            state.SkipWithError("the music was not playing");
        }
        resident_mb = static_cast<double>(bench::resident_now_kb()) / 1024.0;
        added_mb = resident_mb - static_cast<double>(before_kb) / 1024.0;
        peak_mb = static_cast<double>(bench::resident_peak_kb()) / 1024.0;
        {
            bench::QuietStdout quiet;
            level.destroy();
        }
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = resident_mb;
    state.counters["peak_MB"] = peak_mb;
    state.counters["added_MB"] = added_mb;
}
BENCHMARK_CAPTURE(BM_LibrarySongLevel, Mp3Streamed, bench::SongFormat::mp3, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LibrarySongLevel, OggStreamed, bench::SongFormat::ogg, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LibrarySongLevel, Mp3DecodedWhole, bench::SongFormat::mp3, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LibrarySongLevel, OggDecodedWhole, bench::SongFormat::ogg, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A song practised at another rate, as a player plays it: the level updated and drawn every 16.7 ms for 5 s
// with the music streamed and stretched by the feeder thread on the game's own output. Counters: the
// frames' update-and-draw time (frame_ms_median, frame_ms_worst) and the share of a core the whole process
// took while it played (process_core_percent), against the same song at 1.00x (its music streamed, not
// stretched).
void BM_PractisedSongFrames(benchmark::State& state)
{
    FMOD::setManualRendering(false);
    const std::filesystem::path music = bench::long_song(bench::SongFormat::ogg);
    Song song = built_in_songs()[0];
    song.folder = music.parent_path().string();
    song.audio_file = music.filename().string();
    song.beatmap_file = std::filesystem::path(bench::long_song_beatmap()).filename().string();
    song.stream_music = true;
    const Practice practice{static_cast<int32_t>(state.range(0)), std::nullopt, false};
    std::vector<double> frame_ms;
    double process_core_percent = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        SongLevel level(bench::game().context({1600.f, 900.f}), song, {}, nullptr, practice);
        {
            bench::QuietStdout quiet;
            if (!level.init()) {
                state.SkipWithError(("the level did not start: " + level.load_error).c_str());
                break;
            }
        }
        frame_ms.clear();
        const std::clock_t cpu_before = std::clock();
        const auto wall_before = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 300; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            level.update(1000.f / 60.f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            level.draw();
            bench::draw_batch();
            glFinish();
            frame_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            glfwSwapBuffers(glfwGetCurrentContext());
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        process_core_percent = 100.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC / wall_s;
        if (!level.sound_bank.is_playing(level.sound_bank.get_music_channel())) {
            state.SkipWithError("the music was not playing");
        }
        {
            bench::QuietStdout quiet;
            level.destroy();
        }
        state.ResumeTiming();
    }
    state.counters["frame_ms_median"] = bench::median(frame_ms);
    state.counters["frame_ms_worst"] = frame_ms.empty() ? 0.0 : *std::max_element(frame_ms.begin(), frame_ms.end());
    state.counters["process_core_percent"] = process_core_percent;
}
BENCHMARK(BM_PractisedSongFrames)->Arg(100)->Arg(50)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
