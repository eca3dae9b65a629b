/*
 * Bounds a map's play in time: how long the clock must run before the music, and where the last
 * object falls. map_timing_problem builds on both, comparing each with its limit and wording the
 * first one broken with the help of duration(). The functions keep no state and read only the
 * beatmap.
 */
#include "rules/fight_plan.h"
#include "rules/rule_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rules/beat_circle.h"

float lead_in_ms(const Beatmap& beatmap)
{
    if (beatmap.hitObjects.empty()) {
        return 0.f;
    }
    // The earliest object is searched for, so the list need not be sorted by time.
    const auto first = std::min_element(beatmap.hitObjects.begin(), beatmap.hitObjects.end(),
                                        [](const HitObject& a, const HitObject& b) { return a.time < b.time; });
    const float needed = std::max(beat_launch_lead_ms - static_cast<float>(first->time),
                                  static_cast<float>(beatmap.generalInfo.audioLeadIn));
    if (needed <= 0.f) {
        return 0.f;
    }
    const auto step = static_cast<float>(rule_step_ms);
    // The small subtraction keeps a quotient that float rounding left just above a whole number,
    // such as 3.00001, from costing an extra step.
    return std::ceil(needed / step - 1e-4f) * step;
}

float last_object_ms(const Beatmap& beatmap)
{
    float last = 0.f;
    for (const HitObject& object : beatmap.hitObjects) {
        last = std::max(last, static_cast<float>(object.time));
    }
    return last;
}

namespace {
// "60 s", "90 min", "166 h": the unit that keeps the figure short.
std::string duration(float ms)
{
    // Minutes and hours are rounded down: 5,400 s reads as "90 min", while 7,200 s already reads
    // as "2 h".
    const float seconds = ms / 1000.f;
    char text[32];
    if (seconds < 120.f) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < 120.f * 60.f) {
        std::snprintf(text, sizeof text, "%.0f min", std::floor(seconds / 60.f));
    } else {
        std::snprintf(text, sizeof text, "%.0f h", std::floor(seconds / 3600.f));
    }
    return text;
}
} // namespace

std::optional<std::string> map_timing_problem(const Beatmap& beatmap, bool ends_with_music)
{
    if (const float lead_in = lead_in_ms(beatmap); lead_in > most_lead_in_ms) {
        return "its lead-in of " + duration(lead_in) + " is longer than the " + duration(most_lead_in_ms) +
               " a map may wait for its music";
    }
    if (const float last = last_object_ms(beatmap); !ends_with_music && last > latest_object_ms) {
        return "it has an object at " + duration(last) + ", past the " + duration(latest_object_ms) + " a map may last";
    }
    return std::nullopt;
}
