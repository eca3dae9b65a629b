// A song level's hot paths. Targets: a bullet spawn costs at most 0.1 ms (median, after the first has
// linked the shared program); an update with 200 player bullets, 30 beat circles and the boss at most
// 0.2 ms.
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "bench_support.h"
#include "entities/spawning.h"
#include "game/song_level.h"
#include "platform/audio/audio_system.h"

namespace {

// A level on a generated beatmap and a silent minute of music, rendered by nobody: the clock moves only
// by the times the benchmark gives.
std::unique_ptr<SongLevel> make_level()
{
    FMOD::setManualRendering(true);
    Song song = built_in_songs()[0];
    {
        const std::string dir = "/tmp/zyndra-bench-level-" + std::to_string(getpid());
        std::system(("mkdir -p " + dir).c_str());
        const std::string music = dir + "/music.wav";
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(music.c_str(), SFM_WRITE, &info);
        std::vector<float> silence(44100 * 60, 0.f);
        sf_writef_float(file, silence.data(), static_cast<sf_count_t>(silence.size()));
        sf_close(file);
        const std::string beatmap = dir + "/map.osu";
        std::ofstream map(beatmap);
        map << "osu file format v14\n\n[Metadata]\nTitle:Bench\nArtist:Zyndra\n\n[HitObjects]\n";
        for (int i = 0; i < 200; ++i) {
            map << (i % 2 == 0 ? "0,192," : "256,0,") << 1000 + i * 55 << ",1,0\n";
        }
        map.close();
        song.folder = dir;
        song.audio_file = "music.wav";
        song.beatmap_file = "map.osu";
    }
    auto level = std::make_unique<SongLevel>(bench::game().context(), song);
    std::fflush(stdout);
    level->init();
    level->update(0.f);
    return level;
}

void BM_SpawnBullet(benchmark::State& state)
{
    auto level = make_level();
    const ArenaPicture picture = ArenaPicture::strong_shot;
    spawn_bullet({800.f, 700.f}, 1.57f, {0.5f, 0.5f}, 10.f, 5000.f, picture, level->play.player_bullets); // warm-up
    for (auto _ : state) {
        spawn_bullet({800.f, 700.f}, 1.57f, {0.5f, 0.5f}, 10.f, 5000.f, picture, level->play.player_bullets);
        if (level->play.player_bullets.size() > 500) {
            state.PauseTiming();
            level->play.player_bullets.clear();
            state.ResumeTiming();
        }
    }
    level->destroy();
}
BENCHMARK(BM_SpawnBullet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LevelUpdate(benchmark::State& state)
{
    auto level = make_level();
    const ArenaPicture picture = ArenaPicture::strong_shot;
    // Bullets that never leave and never reach the boss, and 30 circles in flight.
    for (int i = 0; i < 200; ++i) {
        spawn_bullet({50.f + static_cast<float>(i) * 5.f, 800.f}, 1.57f, {0.5f, 0.5f}, 10.f, 0.f, picture,
                     level->play.player_bullets);
    }
    level->play.song_time = 1100.f;
    level->play.launch_due_beats();
    while (level->play.beat_circles.size() > 30) {
        level->play.beat_circles.pop_back();
    }
    level->play.launch_index = level->play.beat_timeline->beats.size(); // no more launches
    level->play.beat_index = level->play.beat_timeline->beats.size();
    level->play.bad_window = 1000000; // nothing is swept
    for (auto _ : state) {
        level->update(0.001f);
    }
    state.counters["bullets"] = static_cast<double>(level->play.player_bullets.size());
    state.counters["circles"] = static_cast<double>(level->play.beat_circles.size());
    level->destroy();
}
BENCHMARK(BM_LevelUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
