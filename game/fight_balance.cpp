#include "game/fight_balance.h"

#include <algorithm>

#include "game/beat_circle.h"
#include "game/fight_simulation.h"

float last_object_ms(const Beatmap& beatmap)
{
    float last = 0.f;
    for (const HitObject& object : beatmap.hitObjects) {
        last = std::max(last, static_cast<float>(object.time));
    }
    return last;
}

FightPlan library_fight_plan(const Beatmap& beatmap, TextureCatalogue&, uint64_t)
{
    FightPlan plan;
    const float last = last_object_ms(beatmap);
    plan.song_length_ms = static_cast<uint32_t>(last + 3000.f);
    plan.boss_health =
        (last + 3000.f) / 1000.f * (1.f + std::clamp(beatmap.difficulty.overallDifficulty, 0.f, 10.f) * 0.125f);
    plan.lead_in_ms = lead_in_ms(beatmap);
    return plan;
}
