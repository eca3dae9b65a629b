// The scores database of a player with 100,000 plays, 80,000 of them on one map (the rest spread over 400
// others): opening it as the game starts, and what song select reads each time the selection changes (the
// map's ten best plays and its offset, and the best score its row shows).
//
// Targets: a selection well under a millisecond, whichever map; opening a few milliseconds, however many
// plays are kept.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "player_files/scores_database.h"

namespace fs = std::filesystem;

namespace {

constexpr int plays = 100000;
constexpr int plays_of_the_busy_map = 80000;
constexpr int other_maps = 400;

std::string md5_of_map(int map)
{
    std::string md5 = std::to_string(map);
    return std::string(32 - md5.size(), '0') + md5;
}

const fs::path& database_file()
{
    static const fs::path file = [] {
        const fs::path dir = fs::temp_directory_path() / ("zyndra-scores-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path made = dir / "scores.db";
        ScoresDatabase{made};
        // Written in one go: a play a transaction would take minutes.
        sqlite3* db = nullptr;
        sqlite3_open(made.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO scores (beatmap_md5, played_at, result, score, accuracy, perfect, good, bad, "
                           "miss, max_combo, mean_error_ms, unstable_rate, replay) VALUES (?1, ?2, ?3, ?4, 0.9, 300, "
                           "20, 3, 1, 250, -3.5, 110.0, ?5)",
                           -1, &insert, nullptr);
        for (int i = 0; i < plays; ++i) {
            const int map = i % 5 == 4 ? 1 + i % other_maps : 0;
            const std::string md5 = md5_of_map(map);
            char played_at[32];
            std::snprintf(played_at, sizeof played_at, "2026-%02d-%02dT%02d:%02d:00Z", 1 + i % 12, 1 + i % 28, i % 24,
                          i % 60);
            const std::string replay = "Song " + std::to_string(map) + " - " + played_at + ".zrp";
            sqlite3_bind_text(insert, 1, md5.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, played_at, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, i % 7 == 0 ? "quit" : i % 3 == 0 ? "lost" : "won", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, (static_cast<int64_t>(i) * 7919) % 1000000);
            sqlite3_bind_text(insert, 5, replay.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return made;
    }();
    return file;
}

void BM_ScoresOpen(benchmark::State& state)
{
    const fs::path& file = database_file();
    for (auto _ : state) {
        ScoresDatabase scores(file);
        benchmark::DoNotOptimize(scores.usable());
    }
}
BENCHMARK(BM_ScoresOpen)->Unit(benchmark::kMillisecond);

// What song select reads for one selection: the map's ten best plays, its offset and its row's best score.
void selection(benchmark::State& state, const std::string& md5)
{
    ScoresDatabase scores(database_file());
    size_t listed = 0;
    for (auto _ : state) {
        listed = scores.best_plays(md5).size();
        benchmark::DoNotOptimize(scores.map_offset(md5));
        benchmark::DoNotOptimize(scores.best_score(md5));
    }
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_ScoresSelectionBusyMap(benchmark::State& state) { selection(state, md5_of_map(0)); }
BENCHMARK(BM_ScoresSelectionBusyMap)->Unit(benchmark::kMicrosecond);

void BM_ScoresSelectionOtherMap(benchmark::State& state) { selection(state, md5_of_map(5)); }
BENCHMARK(BM_ScoresSelectionOtherMap)->Unit(benchmark::kMicrosecond);

void BM_ScoresLatestOfTheBusyMap(benchmark::State& state)
{
    ScoresDatabase scores(database_file());
    for (auto _ : state) {
        benchmark::DoNotOptimize(scores.latest_plays(md5_of_map(0)).size());
    }
}
BENCHMARK(BM_ScoresLatestOfTheBusyMap)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(database_file().parent_path());
    return 0;
}
