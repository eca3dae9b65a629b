// How fast the .osu reader is, on a large beatmap made in memory. Needs no display:
//   build/bench/beatmap_bench
//
// Target: parse_beatmap reads at least 100 MB/s (the bytes_per_second column), so that even a long
// song's beatmap costs a few milliseconds of level setup.
//
// Each parse touches about 0.8 MB of fresh memory (the file's bytes and the hit-object records). On a
// virtual machine the first touch of fresh pages is costly, and with the allocator's default settings
// that cost is paid on every iteration. To see the reader's own work alone, let the allocator keep
// its memory between iterations:
//   MALLOC_MMAP_THRESHOLD_=4000000 MALLOC_TRIM_THRESHOLD_=40000000 build/bench/beatmap_bench
#include <cstdio>
#include <iostream>
#include <istream>
#include <random>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "beatmap/beat_timeline.h"
#include "beatmap/beatmap_reader.h"

namespace {

constexpr int event_lines = 2000;
constexpr int timing_points = 1200;
constexpr int hit_objects = 6000;

// A long map in the shape real ones have: every section the reader knows, a storyboard in [Events]
// (echoed, not read), inherited and uninherited timing points, and circles, sliders and spinners.
std::string make_beatmap()
{
    std::mt19937 random(20240611);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string text;
    const auto line = [&](const std::string& content) {
        text += content;
        text += "\r\n"; // most files in the wild end their lines this way
    };

    line("osu file format v14");
    line("");
    line("[General]");
    line("AudioFilename: audio.mp3");
    line("AudioLeadIn: 0");
    line("PreviewTime: 164471");
    line("Countdown: 0");
    line("SampleSet: Soft");
    line("StackLeniency: 0.7");
    line("Mode: 0");
    line("LetterboxInBreaks: 0");
    line("WidescreenStoryboard: 1");
    line("");
    line("[Editor]");
    std::string bookmarks = "Bookmarks: ";
    for (int i = 0; i < 40; ++i) {
        bookmarks += (i ? "," : "") + std::to_string(11505 + i * 10549);
    }
    line(bookmarks);
    line("DistanceSpacing: 1.8");
    line("BeatDivisor: 4");
    line("GridSize: 4");
    line("TimelineZoom: 2.4");
    line("");
    line("[Metadata]");
    line("Title:Long Night Drive");
    line("TitleUnicode:Long Night Drive");
    line("Artist:The Benchmarks");
    line("ArtistUnicode:The Benchmarks");
    line("Creator:zyndra");
    line("Version:Marathon");
    line("Source:");
    line("Tags:long stream jumps sliders spinners storyboard benchmark");
    line("BeatmapID:1234567");
    line("BeatmapSetID:765432");
    line("");
    line("[Difficulty]");
    line("HPDrainRate:6.5");
    line("CircleSize:4");
    line("OverallDifficulty:8");
    line("ApproachRate:9.3");
    line("SliderMultiplier:1.8");
    line("SliderTickRate:2");
    line("");
    line("[Events]");
    line("//Background and Video events");
    line("0,0,\"background.jpg\",0,0");
    line("//Break Periods");
    line("2,122474,140135");
    line("//Storyboard Layer 0 (Background)");
    for (int i = 0; i < event_lines; ++i) {
        const int start = i * 150;
        if (i % 4 == 0) {
            line("Sprite,Background,Centre,\"sb/star" + std::to_string(i % 7) + ".png\"," +
                 std::to_string(pick(0, 640)) + "," + std::to_string(pick(0, 480)));
        } else if (i % 4 == 1) {
            line(" F,0," + std::to_string(start) + "," + std::to_string(start + 600) + ",0,1");
        } else if (i % 4 == 2) {
            line(" M,1," + std::to_string(start) + "," + std::to_string(start + 900) + ",320,240," +
                 std::to_string(pick(0, 640)) + "," + std::to_string(pick(0, 480)));
        } else {
            line(" S,0," + std::to_string(start) + ",," + std::to_string(pick(1, 9)) + "." +
                 std::to_string(pick(0, 9)));
        }
    }
    line("//Storyboard Sound Samples");
    line("");
    line("[TimingPoints]");
    for (int i = 0; i < timing_points; ++i) {
        const int time = 956 + i * 250;
        if (i % 8 == 0) {
            line(std::to_string(time) + ",329.67032967033,4,2,0," + std::to_string(pick(40, 100)) + ",1,0");
        } else {
            line(std::to_string(time) + ",-" + std::to_string(pick(50, 150)) + ".333333333333,4,2,0," +
                 std::to_string(pick(5, 100)) + ",0," + std::to_string(pick(0, 1)));
        }
    }
    line("");
    line("");
    line("[Colours]");
    line("Combo1 : 255,128,0");
    line("Combo2 : 72,201,255");
    line("Combo3 : 255,80,120");
    line("Combo4 : 160,255,96");
    line("SliderBorder : 255,255,255");
    line("");
    line("[HitObjects]");
    int time = 1285;
    for (int i = 0; i < hit_objects; ++i) {
        time += pick(1, 4) * 82;
        const std::string head =
            std::to_string(pick(0, 512)) + "," + std::to_string(pick(0, 384)) + "," + std::to_string(time) + ",";
        const int kind = pick(0, 9);
        if (kind < 6) {
            line(head + (i % 8 == 0 ? "5" : "1") + "," + std::to_string(pick(0, 3) * 2) + ",0:0:0:0:");
        } else if (kind < 9) {
            std::string curve = "B";
            for (int point = pick(1, 5); point > 0; --point) {
                curve += "|" + std::to_string(pick(0, 512)) + ":" + std::to_string(pick(0, 384));
            }
            line(head + "2,0," + curve + "," + std::to_string(pick(1, 3)) + "," + std::to_string(pick(50, 400)) +
                 ".5,2|0|0,0:0|0:0|0:0,0:0:0:0:");
            time += 400;
        } else {
            line("256,192," + std::to_string(time) + ",12,4," + std::to_string(time + 1500) + ",0:0:0:0:");
            time += 1500;
        }
    }
    return text;
}

const std::string& beatmap_text()
{
    static const std::string text = make_beatmap();
    return text;
}

// Reads a string in place, so that the loop measures the reader and not a copy into a string stream.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(const std::string& text)
    {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// The reader echoes the lines it skips to standard output: send them to /dev/null while one of these
// lives, and keep the benchmark's own report on the terminal.
class StdoutToNull {
public:
    StdoutToNull()
    {
        std::cout.flush();
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~StdoutToNull()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    StdoutToNull(const StdoutToNull&) = delete;
    StdoutToNull& operator=(const StdoutToNull&) = delete;

private:
    int saved;
};

Beatmap parse(const std::string& text)
{
    MemoryBuffer buffer(text);
    std::istream stream(&buffer);
    return parse_beatmap(stream);
}

// The whole file, as a song level reads it.
void BM_ParseBeatmap(benchmark::State& state)
{
    const std::string& text = beatmap_text();
    const StdoutToNull quiet;
    try {
        const Beatmap check = parse(text);
        if (check.hitObjects.size() != hit_objects || check.timingPoints.size() != timing_points) {
            state.SkipWithError("the generated beatmap was not read in full");
            return;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        Beatmap beatmap = parse(text);
        benchmark::DoNotOptimize(beatmap);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["file_kB"] = static_cast<double>(text.size()) / 1000.0;
}
BENCHMARK(BM_ParseBeatmap)->Unit(benchmark::kMillisecond);

// The beats built from the parsed record, once per level.
void BM_BuildTimeline(benchmark::State& state)
{
    Beatmap beatmap;
    {
        const StdoutToNull quiet;
        beatmap = parse(beatmap_text());
    }
    for (auto _ : state) {
        BeatTimeline timeline(beatmap);
        benchmark::DoNotOptimize(timeline.beats.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(beatmap.hitObjects.size()));
}
BENCHMARK(BM_BuildTimeline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
