// Replays measured without a display:
//   build/bench/replay_bench
//
// Writing and reading a dense three-minute replay in memory (10,800 steps, twelve presses a second with
// their releases, the steering changing four times a second). Target: both take a few milliseconds at most,
// so that saving a play at its end and opening one from the results are not felt. file_kB is the file's
// size.
//
// Verifying a replay: a good player's play of a dense three-minute library map (nine objects a second),
// recorded here through the rules and played through them again as a received replay is. Target: at most
// 200 ms for a three-minute song. The densest map the game ships with is recorded the same way, and its
// file's size is the file_kB of BM_DensestShippedMapReplay. A won fight ends the play, and with it the
// replay: the labels say when each recorded play was won.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "beatmap/beatmap_reader.h"
#include "player_files/replay_file.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "rules/fight_start.h"
#include "rules/play_input.h"
#include "rules/play_results.h"
#include "rules/replay_check.h"
#include "rules/rule_steps.h"
#include "rules/song_state.h"
#include "rules/song_table.h"
#include "support/generated_map.h"
#include "support/sample_replay.h"

namespace {

// A key stays down this many steps.
constexpr uint32_t key_down_steps = 5;

// How far off its beat the recording player presses a circle: −12..+15 ms, the same for the same beat so
// that a recording is the same every run.
float press_error_ms(float beat)
{
    const uint32_t spread = static_cast<uint32_t>(std::lround(beat)) * 2654435761u;
    return -12.f + static_cast<float>((spread >> 16) % 28u);
}

// A good player's play of `beatmap` as `song`, recorded the way the game records one: each step's song time,
// and every input stamped with the step it came before and applied through the rules as it is made. The
// fight is set up as check_replay sets up the one it checks. The clock runs exactly with the steps, from the
// library plan's lead-in (a built-in song has none).
Replay record_play(const Beatmap& beatmap, const Song& song, uint32_t song_length_ms, uint64_t seed, std::string title)
{
    SongState play;
    const FightStart start = fight_start_of(song, beatmap, seed, song_length_ms);
    start_fight_without_window(play, BeatTimeline(beatmap), seed, start);

    Replay replay;
    const auto deliver = [&](const ReplayInput& input) {
        apply_input(play, input);
        replay.inputs.push_back(input);
    };
    const auto step_ms = static_cast<float>(rule_step_ms);
    float song_time = start.plan ? -start.plan->lead_in_ms : 0.f;
    float considered_up_to = -std::numeric_limits<float>::infinity();
    std::deque<ReplayInput> releases;
    std::vector<ReplayInput> presses;
    for (uint32_t step = 0; play.state == PlayResult::running && step < ReplayLimits::most_steps; ++step) {
        for (; !releases.empty() && releases.front().step <= step; releases.pop_front()) {
            deliver(releases.front());
        }
        if (step > 0) {
            // Inputs before this step come after the last one's song time: a circle pressed at beat+error
            // is one whose press time that step passed, delivered that long before it.
            presses.clear();
            for (const BeatCircle& circle : play.beat_circles) {
                const float at = circle.get_hit_time() + press_error_ms(circle.get_hit_time());
                if (at > considered_up_to && at <= play.song_time) {
                    const auto direction = static_cast<float>(circle.get_direction());
                    presses.push_back({step, play.song_time - at, ReplayAction::press, direction});
                }
            }
            considered_up_to = play.song_time;
            // Pressing takes circles out of the list just walked: they are delivered after the walk.
            for (const ReplayInput& press : presses) {
                deliver(press);
                releases.push_back({step + key_down_steps, 0.f, ReplayAction::release, press.value});
            }
            // As the game's model players steer.
            const float steering = model_steering(play);
            if (steering != play.player.movement.x) {
                deliver({step, 0.f, ReplayAction::steer, steering});
            }
        }
        play.song_time = song_time;
        replay.song_times.push_back(song_time);
        play.step(step_ms, arena_size);
        song_time += step_ms;
    }

    const PlayResults results = results_of(play.record);
    replay.game_version = "1.0.0";
    replay.beatmap_md5 = "0123456789abcdef0123456789abcdef";
    replay.map_title = std::move(title);
    replay.played_at = "2026-12-17T15:04:05Z";
    replay.seed = seed;
    replay.song_length_ms = song_length_ms;
    replay.result = play.state == PlayResult::running ? PlayResult::quit : play.state;
    replay.score = play.score;
    replay.perfect = results.perfect;
    replay.good = results.good;
    replay.bad = results.bad;
    replay.miss = results.miss;
    replay.max_combo = results.best_combo;
    return replay;
}

// Why a recording is no good to measure, or empty: it must have ended, hit circles, and check as it was
// played.
std::string recording_fault(const Replay& replay, const Beatmap& beatmap, const Song& song)
{
    if (replay.result != PlayResult::won && replay.result != PlayResult::lost) {
        return "the recorded play never ended";
    }
    if (replay.perfect + replay.good + replay.bad == 0) {
        return "the recorded play hit no circle";
    }
    const ReplayCheck check = check_replay(replay, beatmap, song);
    if (!check.matches(replay)) {
        return "the recording checks differently: " + check.line(replay);
    }
    return {};
}

// "won at 14.1 s, 19 hit, 0 missed": a won fight ends the replay, so its length says how much was played.
std::string how_it_ended(const Replay& replay)
{
    const float at_s = replay.song_times.empty() ? 0.f : replay.song_times.back() / 1000.f;
    std::ostringstream text;
    text.precision(1);
    text << (replay.result == PlayResult::won ? "won" : "lost") << " at " << std::fixed << at_s << " s, "
         << replay.perfect + replay.good + replay.bad << " hit, " << replay.miss << " missed";
    return text.str();
}

Beatmap map_of(const MapShape& shape)
{
    std::istringstream text(generated_map(shape));
    return parse_beatmap(text, nullptr);
}

Song library_song(std::string title)
{
    Song song;
    song.title = std::move(title);
    song.max_health = 10.f;
    song.from_library = true;
    return song;
}

// A dense three-minute map as a library song, and a good player's play of it.
struct LibraryPlay {
    Beatmap beatmap = map_of({"three minutes", 180, 9.0});
    Song song = library_song("three minutes");
    Replay replay =
        record_play(beatmap, song, library_fight_plan(beatmap, 1).song_length_ms, 1, "three minutes [Generated]");
};

const LibraryPlay& library_play()
{
    static const LibraryPlay play;
    return play;
}

// The shipped map with the most objects a second over the span from its first object to its last.
struct ShippedPlay {
    const Song* song = nullptr;
    Beatmap beatmap;
    double per_second = 0.0;
    Replay replay;
};

const ShippedPlay& densest_shipped_play()
{
    static const ShippedPlay densest = [] {
        std::filesystem::current_path(ZYNDRA_RUN_DIR); // where the songs' paths start
        ShippedPlay best;
        for (const Song& song : built_in_songs()) {
            std::ifstream file(song.beatmap_path());
            Beatmap beatmap = parse_beatmap(file, nullptr);
            if (beatmap.hitObjects.size() < 2) {
                continue;
            }
            const auto [first, last] =
                std::minmax_element(beatmap.hitObjects.begin(), beatmap.hitObjects.end(),
                                    [](const HitObject& a, const HitObject& b) { return a.time < b.time; });
            const double span_s = std::max(1, last->time - first->time) / 1000.0;
            const double per_second = static_cast<double>(beatmap.hitObjects.size()) / span_s;
            if (per_second > best.per_second) {
                best = {&song, std::move(beatmap), per_second, {}};
            }
        }
        if (best.song != nullptr) {
            // The music's length is measured as the song loads; two seconds past the last object stands in
            // for it here, which changes the boss's health a little but not how the replay is made.
            const auto length = static_cast<uint32_t>(last_object_ms(best.beatmap)) + 2000u;
            best.replay = record_play(best.beatmap, *best.song, length, 1,
                                      best.song->title + " [" + best.beatmap.metadata.version + "]");
        }
        return best;
    }();
    return densest;
}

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

void BM_VerifyReplay(benchmark::State& state)
{
    const LibraryPlay& play = library_play();
    if (const std::string fault = recording_fault(play.replay, play.beatmap, play.song); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    // The same claims with the presses taken out must fail: the check plays the inputs, it does not
    // take the replay's word.
    Replay without_presses = play.replay;
    std::erase_if(without_presses.inputs, [](const ReplayInput& input) { return input.action == ReplayAction::press; });
    if (check_replay(without_presses, play.beatmap, play.song).matches(without_presses)) {
        state.SkipWithError("a replay without its presses checks as the play it claims");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_replay(play.replay, play.beatmap, play.song));
    }
    state.SetLabel(how_it_ended(play.replay));
    state.counters["steps"] = static_cast<double>(play.replay.song_times.size());
    state.counters["inputs"] = static_cast<double>(play.replay.inputs.size());
    state.counters["file_kB"] = static_cast<double>(encode_replay(play.replay).size()) / 1000.0;
}
BENCHMARK(BM_VerifyReplay)->Unit(benchmark::kMillisecond);

void BM_DensestShippedMapReplay(benchmark::State& state)
{
    const ShippedPlay& play = densest_shipped_play();
    if (play.song == nullptr) {
        state.SkipWithError("no shipped map has two objects");
        return;
    }
    if (const std::string fault = recording_fault(play.replay, play.beatmap, *play.song); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    // The file read back must be the same play.
    const ReplayRead read = decode_replay(encode_replay(play.replay));
    if (!read.ok() || *read.replay != play.replay) {
        state.SkipWithError(read.ok() ? "the replay reads back different" : read.reason.c_str());
        return;
    }
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = encode_replay(play.replay);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetLabel(play.replay.map_title + ", " + how_it_ended(play.replay));
    state.counters["file_kB"] = static_cast<double>(size) / 1000.0;
    state.counters["objects_per_s"] = play.per_second;
    state.counters["steps"] = static_cast<double>(play.replay.song_times.size());
    state.counters["inputs"] = static_cast<double>(play.replay.inputs.size());
}
BENCHMARK(BM_DensestShippedMapReplay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
