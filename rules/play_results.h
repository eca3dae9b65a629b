#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "rules/play_record.h"

// A play's results, as a results screen shows them and the scores keep them.
struct PlayResults {
    // The hits' errors drawn on a fixed axis: bins of `bin_ms` from `axis_min_ms` to `axis_max_ms`; an error
    // on the axis's ends (or past them, with a wider bad window) goes in the end bin.
    static constexpr float axis_min_ms = -120.f;
    static constexpr float axis_max_ms = 120.f;
    static constexpr float bin_ms = 10.f;
    static constexpr int bins = 24;
    // The hits in one bin, by grade, so that a bar can be drawn in its grades' colours.
    struct ErrorBin {
        int32_t perfect = 0;
        int32_t good = 0;
        int32_t bad = 0;
        int32_t total() const { return perfect + good + bad; }
    };

    int32_t perfect = 0;
    int32_t good = 0;
    int32_t bad = 0;
    int32_t miss = 0;
    int32_t hits() const { return perfect + good + bad; }
    // Every circle the play reached: judged or let go.
    int32_t circles() const { return hits() + miss; }

    // 0..1 over every circle reached: a perfect counts 1, a good 2/3, a bad 1/3, a miss 0. No circle: 0.
    double accuracy = 0.0;
    int32_t best_combo = 0;

    // Of the hits only (misses have no error), in ms, positive when late; all 0 without hits.
    bool has_hits = false;
    double mean_error_ms = 0.0;
    double median_error_ms = 0.0;
    // 10 × the population standard deviation of the hits' errors: one hit (or none) gives 0.
    double unstable_rate = 0.0;
    std::array<ErrorBin, bins> histogram{};

    bool paused = false;
    // How long the fight lasted: the song time it was won or lost at, in s; none when it was left unfinished.
    std::optional<double> fight_seconds;
};

PlayResults results_of(const PlayRecord& record);

// The offset this play suggests for its map: the hits' median error rounded to whole ms (halves away from
// 0), when at least `hits_for_learned_offset` hits make it worth trusting.
constexpr int32_t hits_for_learned_offset = 20;
std::optional<int32_t> learned_offset_ms(const PlayResults& results);
