#include "beatmap/map_difficulty.h"

#include <algorithm>
#include <cmath>

namespace {
// What an object a second adds, and what a point of overall difficulty adds.
constexpr double per_object_a_second = 0.7;
constexpr double per_difficulty_point = 0.07;
} // namespace

float map_difficulty(const BeatmapSummary& summary)
{
    if (summary.object_count <= 0 || summary.length_ms <= 0) {
        return 1.f;
    }
    const double objects_a_second = summary.object_count / (summary.length_ms / 1000.0);
    // A file may say anything, "nan" included: what is no number counts as 0.
    const double od =
        std::isfinite(summary.overall_difficulty) ? std::clamp(summary.overall_difficulty, 0.f, 10.f) : 0.0;
    const double difficulty = 1.0 + per_object_a_second * objects_a_second + per_difficulty_point * od;
    return static_cast<float>(std::clamp(difficulty, 1.0, 10.0));
}
