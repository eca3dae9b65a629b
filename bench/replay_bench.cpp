// How fast a replay file is written and read, on a dense three-minute play (10,800 steps, twelve presses
// a second with their releases, the steering changing four times a second). Needs no display:
//   build/bench/replay_bench
//
// Target: both take a few milliseconds at most, so that saving a play at its end and opening one from the
// results are not felt. The file_kB column is the file's size.
#include <benchmark/benchmark.h>

#include "player_files/replay_file.h"
#include "support/sample_replay.h"

namespace {

const Replay& dense_play()
{
    static const Replay replay = sample_replay({.presses_per_second = 12.0, .steering_changes_per_second = 4.0});
    return replay;
}

void BM_EncodeReplay(benchmark::State& state)
{
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = encode_replay(dense_play());
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_kB"] = static_cast<double>(size) / 1000.0;
    state.counters["inputs"] = static_cast<double>(dense_play().inputs.size());
}
BENCHMARK(BM_EncodeReplay)->Unit(benchmark::kMillisecond);

void BM_DecodeReplay(benchmark::State& state)
{
    const std::vector<uint8_t> file = encode_replay(dense_play());
    for (auto _ : state) {
        const ReplayRead read = decode_replay(file);
        if (!read.ok()) {
            state.SkipWithError(read.reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(read.replay->inputs.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_kB"] = static_cast<double>(file.size()) / 1000.0;
}
BENCHMARK(BM_DecodeReplay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
