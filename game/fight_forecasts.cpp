#include "game/fight_forecasts.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>

#include "beatmap/beatmap_reader.h"
#include "beatmap/beatmap_summary.h"
#include "game/results_panel.h"
#include "rules/fight_balance.h"
#include "rules/fight_plan.h"

std::string fight_figure(const BeatmapSummary& summary, const FightForecast& forecast)
{
    if (!forecast.measured) {
        return "fight ...";
    }
    if (!forecast.good_wins_at_ms) {
        return {};
    }
    const int32_t first_object_ms = summary.last_object_ms - summary.length_ms;
    int32_t fight_ms = std::max(0, static_cast<int32_t>(*forecast.good_wins_at_ms) - first_object_ms);
    // Whole seconds, as the length shows: a fight that ends before the song is a second shorter at least.
    if (fight_ms < summary.length_ms && fight_ms / 1000 == summary.length_ms / 1000) {
        fight_ms -= 1000;
    }
    return "fight ~" + minutes_and_seconds(fight_ms);
}

FightForecasts::FightForecasts(uint64_t seed) : seed(seed), worker([this] { work(); }) {}

FightForecasts::~FightForecasts() { stop(); }

void FightForecasts::stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wanted_or_stopping.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

FightForecast FightForecasts::of(const std::string& beatmap_path)
{
    std::lock_guard lock(mutex);
    if (const auto found = known.find(beatmap_path); found != known.end()) {
        return found->second;
    }
    // The latest asked comes first: the rows on the screen now before the ones scrolled past.
    if (wanted.empty() || wanted.front() != beatmap_path) {
        if (const auto queued = std::find(wanted.begin(), wanted.end(), beatmap_path); queued != wanted.end()) {
            wanted.erase(queued);
        }
        wanted.push_front(beatmap_path);
        wanted_or_stopping.notify_one();
    }
    return {};
}

void FightForecasts::work()
{
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(mutex);
            wanted_or_stopping.wait(lock, [&] { return stopping || !wanted.empty(); });
            if (stopping) {
                return;
            }
            path = wanted.front();
            wanted.pop_front();
        }
        FightForecast forecast;
        forecast.measured = true;
        try {
            std::ifstream file(path, std::ios::binary);
            const Beatmap beatmap = file ? parse_beatmap(file, nullptr, BeatmapRules::library) : Beatmap{};
            if (!beatmap.hitObjects.empty() && !map_timing_problem(beatmap, false)) {
                forecast.good_wins_at_ms = measure_library_fight(beatmap, seed).good_wins_at_ms;
            }
        } catch (const std::exception&) {
            // A map that cannot be read has no fight to tell of; song select says why it cannot be played.
        }
        {
            std::lock_guard lock(mutex);
            known[path] = forecast;
        }
        measured.fetch_add(1);
    }
}
