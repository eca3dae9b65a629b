// Scanning a large song library: 2,000 generated maps (400 sets of 5 difficulties, 600 hit objects each,
// about 25 kB a file, with an audio file beside them).
//
// Targets: cold (no index: every file read and summarised) at most 1.5 s; warm (from the index: each
// file's size and time checked, nothing read) at most 100 ms. The files themselves are in the page cache
// in both, as they are after the first start of a session.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "player_files/song_library.h"

namespace fs = std::filesystem;

namespace {

constexpr int sets = 400;
constexpr int difficulties = 5;
constexpr int objects = 600;

const fs::path& library_root()
{
    static const fs::path root = [] {
        const fs::path dir = fs::temp_directory_path() / ("zyndra-library-bench-" + std::to_string(::getpid()));
        for (int s = 0; s < sets; ++s) {
            const fs::path set = dir / ("set " + std::to_string(s));
            fs::create_directories(set);
            std::ofstream(set / "audio.mp3") << "not really audio";
            for (int d = 0; d < difficulties; ++d) {
                std::ofstream out(set / ("map [" + std::to_string(d) + "].osu"));
                out << "osu file format v14\n\n[General]\nAudioFilename: audio.mp3\nPreviewTime: 30000\n\n"
                    << "[Metadata]\nTitle:Song " << s << "\nArtist:Artist " << s << "\nCreator:Mapper\nVersion:Level "
                    << d << "\n\n[Difficulty]\nHPDrainRate:5\nOverallDifficulty:" << 3 + d << "\nApproachRate:8\n"
                    << "CircleSize:4\n\n[Events]\n0,0,\"bg.jpg\",0,0\n\n[TimingPoints]\n0,400,4,2,0,60,1,0\n\n"
                    << "[HitObjects]\n";
                for (int o = 0; o < objects; ++o) {
                    out << (o * 37) % 512 << ',' << (o * 53) % 384 << ',' << 1000 + o * 300 << ",1,0,0:0:0:0:\n";
                }
            }
        }
        return dir;
    }();
    return root;
}

void BM_LibraryScanCold(benchmark::State& state)
{
    const fs::path index = library_root() / ".cold.index";
    size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(index);
        state.ResumeTiming();
        entries = SongLibrary::scan({library_root()}, index).entries.size();
    }
    state.counters["maps"] = static_cast<double>(entries);
}
BENCHMARK(BM_LibraryScanCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryScanWarm(benchmark::State& state)
{
    const fs::path index = library_root() / ".warm.index";
    SongLibrary::scan({library_root()}, index);
    size_t read = 0;
    size_t entries = 0;
    for (auto _ : state) {
        const SongLibrary library = SongLibrary::scan({library_root()}, index);
        read = library.read_from_files;
        entries = library.entries.size();
    }
    state.counters["maps"] = static_cast<double>(entries);
    state.counters["read_from_files"] = static_cast<double>(read);
}
BENCHMARK(BM_LibraryScanWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(library_root());
    return 0;
}
