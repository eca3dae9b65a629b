/*
 * Turns the record of a play into its figures. One pass over the presses fills the grade counts,
 * the histogram and a list of errors together. Accuracy also counts misses, so it is worked out
 * before the early return for a play without presses; mean, spread and median need at least one.
 * The median comes last and reorders the list in place. learned_offset_ms reads only the finished
 * results.
 */
#include "rules/play_results.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
int error_bin(double error_ms)
{
    // An error of 7.3 ms gives (7.3 + 120) / 10 = 12.73, so bin 12. An error of exactly 120 gives
    // 24, one past the last bin, and is clamped to 23.
    const auto bin = static_cast<int>(std::floor((error_ms - PlayResults::axis_min_ms) / PlayResults::bin_ms));
    return std::clamp(bin, 0, PlayResults::bins - 1);
}
} // namespace

PlayResults results_of(const PlayRecord& record)
{
    PlayResults results;
    results.best_combo = record.best_combo;
    results.paused = record.paused;
    results.miss = static_cast<int32_t>(record.missed_beats_ms.size());
    if (record.ended_at_ms) {
        results.fight_seconds = static_cast<double>(*record.ended_at_ms) / 1000.0;
    }

    std::vector<double> errors;
    errors.reserve(record.presses.size());
    double sum = 0.0;
    for (const JudgedPress& press : record.presses) {
        PlayResults::ErrorBin& bin = results.histogram[static_cast<size_t>(error_bin(press.error_ms))];
        switch (press.grade) {
        case Grade::perfect: ++results.perfect, ++bin.perfect; break;
        case Grade::good: ++results.good, ++bin.good; break;
        case Grade::bad: ++results.bad, ++bin.bad; break;
        }
        errors.push_back(press.error_ms);
        sum += press.error_ms;
    }

    if (results.circles() > 0) {
        // In thirds, so that an all-perfect play is exactly 1.
        const double thirds = 3.0 * results.perfect + 2.0 * results.good + 1.0 * results.bad;
        results.accuracy = thirds / (3.0 * results.circles());
    }

    // A play of misses only stops here with has_hits false, before the divisions by n.
    if (errors.empty()) {
        return results;
    }
    results.has_hits = true;
    const auto n = static_cast<double>(errors.size());
    results.mean_error_ms = sum / n;
    double squares = 0.0;
    for (const double error : errors) {
        squares += (error - results.mean_error_ms) * (error - results.mean_error_ms);
    }
    // Population: the play's hits are all there is to describe, not a sample of some larger set.
    results.unstable_rate = 10.0 * std::sqrt(squares / n);

    const size_t middle = errors.size() / 2;
    // Only the element at middle is put in its sorted place, with nothing larger before it. For an
    // even count the other middle value is therefore the largest of the front part: 4, -2, 10, 0
    // gives errors[2] = 4 and below = 0, a median of 2.
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(middle), errors.end());
    results.median_error_ms = errors[middle];
    if (errors.size() % 2 == 0) {
        const double below = *std::max_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(middle));
        results.median_error_ms = (below + errors[middle]) / 2.0;
    }
    return results;
}

std::optional<int32_t> learned_offset_ms(const PlayResults& results)
{
    if (results.hits() < hits_for_learned_offset) {
        return std::nullopt;
    }
    return static_cast<int32_t>(std::lround(results.median_error_ms));
}
