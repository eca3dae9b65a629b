// A library song's fight without a window: what `zyndra --simulate` does for a three-minute map (the fight
// measured, then the three model players), and measuring the fight of a five-minute map as the song loads.
// Targets: the simulation at least 1,000 times faster than the song (180 ms for three minutes), the
// measuring within 100 ms. Counters: song_s_per_s is the seconds of song simulated per second (how many times faster than the song).
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "beatmap/beatmap_reader.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "support/generated_map.h"

namespace {

Beatmap map_of(const MapShape& shape)
{
    std::istringstream text(generated_map(shape));
    return parse_beatmap(text, nullptr);
}

void BM_SimulateThreeMinutes(benchmark::State& state, double per_second)
{
    const Beatmap beatmap = map_of({"three minutes", 180, per_second});
    for (auto _ : state) {
        const FightPlan plan = library_fight_plan(beatmap, 1);
        const FightSimulation fight(beatmap);
        for (const ModelPlayer player : {ModelPlayer::perfect, ModelPlayer::steady, ModelPlayer::idle}) {
            benchmark::DoNotOptimize(fight.play(plan, player, 1));
        }
    }
    state.counters["song_s_per_s"] =
        benchmark::Counter(180.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_SimulateThreeMinutes, five_a_second, 5.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimulateThreeMinutes, twelve_a_second, 12.0)->Unit(benchmark::kMillisecond);

void BM_MeasureFightAtLoad(benchmark::State& state, double seconds, double per_second)
{
    const Beatmap beatmap = map_of({"at load", seconds, per_second});
    for (auto _ : state) {
        benchmark::DoNotOptimize(library_fight_plan(beatmap, 1));
    }
}
BENCHMARK_CAPTURE(BM_MeasureFightAtLoad, five_minutes_five_a_second, 300.0, 5.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeasureFightAtLoad, five_minutes_twelve_a_second, 300.0, 12.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeasureFightAtLoad, marathon_53_minutes, 3180.0, 4.0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
