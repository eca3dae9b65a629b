/*
 * Works out from a map's object times how much silence must precede the song and when its last
 * object falls.
 */
#include "game/fight_plan.h"

#include <algorithm>
#include <cmath>

#include "app/step_clock.h"
#include "game/beat_circle.h"

float lead_in_ms(const Beatmap& beatmap)
{
    if (beatmap.hitObjects.empty()) {
        return 0.f;
    }
    // Searches for the earliest object, so the map's order does not matter.
    const auto first = std::min_element(beatmap.hitObjects.begin(), beatmap.hitObjects.end(),
                                        [](const HitObject& a, const HitObject& b) { return a.time < b.time; });
    const float needed = std::max(beat_launch_lead_ms - static_cast<float>(first->time),
                                  static_cast<float>(beatmap.generalInfo.audioLeadIn));
    if (needed <= 0.f) {
        return 0.f;
    }
    const auto step = static_cast<float>(StepClock::step_ms);
    // Rounds up to whole steps; the small subtraction stops float error adding one: 3.00005 steps
    // gives 3, 3.2 gives 4.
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
