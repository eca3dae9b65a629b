// Opening the menu screens, and drawing song select over a long library. Targets: a leaderboard of 10,000 lines opens (read, built, sorted, first
// frame drawn) in at most 300 ms and at most 200 MB of added memory; entering a menu screen costs a few
// milliseconds of glyph work at most (one glyph set per font and size, shared by all of its labels).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "bench_support.h"
#include "frame_support.h"
#include "player_files/player_library.h"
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
        bench::finish_drawing();
        added_kb = std::max(added_kb, bench::resident_kb() - before);
        state.PauseTiming();
        board.destroy();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = static_cast<double>(added_kb) / 1024.0;
}
BENCHMARK(BM_OpenLeaderboard)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the shell pays when a menu screen becomes current: init, then destroy when it is left.
template <class Screen> void BM_EnterScreen(benchmark::State& state)
{
    for (auto _ : state) {
        Screen screen(bench::game().context());
        screen.init();
        screen.destroy();
    }
}
BENCHMARK_TEMPLATE(BM_EnterScreen, MainMenu)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EnterScreen, SongSelect)->Unit(benchmark::kMillisecond);

// A songs folder of 2,000 difficulties (400 sets of 5), in a temporary folder removed afterwards.
class GeneratedLibrary {
public:
    GeneratedLibrary()
        : dir(std::filesystem::temp_directory_path() / ("zyndra-bench-songs-" + std::to_string(getpid())))
    {
        for (int s = 0; s < 400; ++s) {
            const std::filesystem::path set = dir / ("set " + std::to_string(s));
            std::filesystem::create_directories(set);
            std::ofstream(set / "audio.mp3") << "stands in for the audio";
            for (int d = 0; d < 5; ++d) {
                std::ofstream(set / ("map " + std::to_string(d) + ".osu"))
                    << "osu file format v14\n\n[General]\nAudioFilename: audio.mp3\n\n[Metadata]\nTitle:A Song Of Set "
                    << s << "\nArtist:Artist " << s << "\nVersion:Level " << d << "\n\n[HitObjects]\n256,192,1000,1,0\n"
                    << "256,192," << 60000 + 1000 * d << ",1,0\n";
            }
        }
    }
    ~GeneratedLibrary() { std::filesystem::remove_all(dir); }
    GeneratedLibrary(const GeneratedLibrary&) = delete;
    GeneratedLibrary& operator=(const GeneratedLibrary&) = delete;

    const std::filesystem::path dir;
};

// Song select holding 2,000 library rows (Arg 1; Arg 0: the three built-in songs alone), walked down
// and up the whole list with the arrow keys, a row a frame (the selected row boxed and kept in view, the
// rows relabelled as they come and go), against the main menu's frame: both drawn in turn, each timed on
// its own, whole frames with the swap. Target: the ratio of the medians at most 1.1.
void BM_SongSelectFrame_LibraryOverMainMenu(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    bench::ShownWindow shown;
    GeneratedLibrary generated;
    PlayerLibrary library(PlayerLibrary::Places{generated.dir, {}, {}, {}, {}});
    GameContext context = bench::game().context();
    if (state.range(0) != 0) {
        context.library = &library;
    }
    MainMenu menu(context);
    SongSelect select(context);
    {
        bench::QuietStdout quiet;
        menu.init();
        select.init();
    }
    std::vector<double> menu_ms;
    std::vector<double> select_ms;
    int key = GLFW_KEY_DOWN;
    for (auto _ : state) {
        const auto t0 = clock::now();
        bench::begin_frame();
        menu.update(1000.f / 60.f);
        menu.draw();
        bench::end_frame();
        const auto t1 = clock::now();
        bench::begin_frame();
        // Down the list and back up.
        if (select.rows.selected() + 1 >= static_cast<int>(select.rows.count())) {
            key = GLFW_KEY_UP;
        } else if (select.rows.selected() <= 0) {
            key = GLFW_KEY_DOWN;
        }
        select.on_key(key, GLFW_PRESS, 0);
        select.update(1000.f / 60.f);
        select.draw();
        bench::end_frame();
        const auto t2 = clock::now();
        menu_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        select_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    select.destroy();
    menu.destroy();
    const double menu_median = bench::median(menu_ms);
    const double select_median = bench::median(select_ms);
    state.counters["rows"] = context.library != nullptr ? static_cast<double>(library.songs().entries.size()) : 0.0;
    state.counters["main_menu_ms"] = menu_median;
    state.counters["song_select_ms"] = select_median;
    state.counters["ratio"] = menu_median > 0.0 ? select_median / menu_median : 0.0;
}
BENCHMARK(BM_SongSelectFrame_LibraryOverMainMenu)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
