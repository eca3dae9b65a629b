// Opening the menu screens. Targets: a leaderboard of 10,000 lines opens (read, built, sorted, first
// frame drawn) in at most 300 ms and at most 200 MB of added memory; entering a menu screen costs a few
// milliseconds of glyph work at most (one glyph set per font and size, shared by all of its labels).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "bench_support.h"
#include "screens/leaderboard.h"
#include "screens/main_menu.h"
#include "screens/song_select.h"

namespace {

// A working directory of its own holding a leaderboard of the given length, with the game's files linked in.
class LeaderboardFolder {
public:
    explicit LeaderboardFolder(int lines)
        : dir(std::filesystem::temp_directory_path() / ("zyndra-bench-board-" + std::to_string(getpid())))
    {
        const std::filesystem::path run_dir = std::filesystem::current_path();
        std::filesystem::create_directories(dir);
        std::filesystem::create_directory_symlink(run_dir / "shaders", dir / "shaders");
        std::filesystem::create_directory_symlink(run_dir / "data", dir / "data");
        std::ofstream file(dir / "leaderboard.txt");
        for (int i = 0; i < lines; ++i) {
            // Names and scores as the end screen writes them, in no particular order.
            file << " PLAYER" << i << "||" << (i * 7919L) % 1000003 << "\n";
        }
        std::filesystem::current_path(dir);
        back_to = run_dir;
    }
    ~LeaderboardFolder()
    {
        std::filesystem::current_path(back_to);
        std::filesystem::remove_all(dir);
    }

private:
    std::filesystem::path dir;
    std::filesystem::path back_to;
};

void BM_OpenLeaderboard(benchmark::State& state)
{
    LeaderboardFolder folder(static_cast<int>(state.range(0)));
    long added_kb = 0;
    for (auto _ : state) {
        const long before = bench::resident_kb();
        Leaderboard board(bench::game().context());
        board.init();
        board.draw();
        glFinish();
        added_kb = std::max(added_kb, bench::resident_kb() - before);
        state.PauseTiming();
        board.destroy();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = static_cast<double>(added_kb) / 1024.0;
}
BENCHMARK(BM_OpenLeaderboard)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the shell pays when a menu screen becomes current: init, then destroy when it is left.
template <class Screen>
void BM_EnterScreen(benchmark::State& state)
{
    for (auto _ : state) {
        Screen screen(bench::game().context());
        screen.init();
        screen.destroy();
    }
}
BENCHMARK_TEMPLATE(BM_EnterScreen, MainMenu)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EnterScreen, SongSelect)->Unit(benchmark::kMillisecond);

} // namespace
