/*
 * Checks `map_difficulty`, which turns a map's summary into a number from 1 to 10. The helpers
 * build summaries from an object count, a length and an overall difficulty (OD). One test holds
 * chosen maps to a range, odd input included, and the other steps through density and OD to see
 * that the result rises steadily.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "beatmap/map_difficulty.h"

namespace {

BeatmapSummary map_of(int32_t objects, int32_t length_ms, float od)
{
    BeatmapSummary summary;
    summary.object_count = objects;
    summary.length_ms = length_ms;
    // Puts the first object at 1000 ms, so the last object's time and the map's length differ.
    summary.last_object_ms = length_ms + 1000;
    summary.overall_difficulty = od;
    return summary;
}

// A minute of map at that many objects a second.
BeatmapSummary minute_at(double objects_a_second, float od)
{
    // Rounding matters because the callers add up 0.1 repeatedly: a product just below 18 must
    // give 18 objects, not 17. One step of 0.1 is six objects.
    return map_of(static_cast<int32_t>(std::lround(objects_a_second * 60.0)), 60000, od);
}

TEST(MapDifficultyTest, EasyMapsComeLowAndStreamsHighWithinOneToTen)
{
    struct Case {
        const char* what;
        BeatmapSummary map;
        float low;
        float high;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Equal bounds ask for an exact value. Maps with no objects, or with a length of 0 or less,
    // give 1 even at OD 10.
    const Case cases[] = {
        {"half an object a second, OD 0", minute_at(0.5, 0.f), 1.f, 2.f},
        {"half an object a second, OD 10", minute_at(0.5, 10.f), 1.f, 2.2f},
        {"twelve a second, OD 0", minute_at(12.0, 0.f), 9.f, 10.f},
        {"twelve a second, OD 10", minute_at(12.0, 10.f), 9.5f, 10.f},
        {"a middling map", minute_at(4.0, 6.f), 3.f, 5.f},
        {"forty a second: held to 10", minute_at(40.0, 10.f), 10.f, 10.f},
        {"every object at once", map_of(std::numeric_limits<int32_t>::max(), 1, 10.f), 10.f, 10.f},
        {"no objects", map_of(0, 60000, 10.f), 1.f, 1.f},
        {"one object: no length", map_of(1, 0, 10.f), 1.f, 1.f},
        {"objects out of order: a length below 0", map_of(300, -5000, 10.f), 1.f, 1.f},
        {"an OD below 0 counts as 0", minute_at(0.5, -40.f), 1.f, 1.4f},
        {"an OD of nan counts as 0", minute_at(0.5, nan), 1.f, 1.4f},
        {"an OD of infinity counts as 0", minute_at(0.5, inf), 1.f, 1.4f},
    };
    for (const Case& c : cases) {
        const float difficulty = map_difficulty(c.map);
        // A result of nan would fail both comparisons, so it cannot slip through.
        EXPECT_GE(difficulty, c.low) << c.what;
        EXPECT_LE(difficulty, c.high) << c.what;
    }
}

TEST(MapDifficultyTest, GrowsSteadilyWithTheDensityAndTheOverallDifficulty)
{
    // A tenth of an object a second more, or a point of OD more, always makes a harder map (until 10).
    for (float od = 0.f; od <= 10.f; od += 1.f) {
        // Below the lowest result of 1, so the first density passes the growth check. The 0 also
        // marks that there is no earlier step to measure.
        float before = 0.f;
        for (double density = 0.1; density <= 12.0; density += 0.1) {
            const float difficulty = map_difficulty(minute_at(density, od));
            // Once a result has reached 10, the denser maps after it must stay at exactly 10.
            if (before < 10.f) {
                EXPECT_GT(difficulty, before) << density << " objects a second, OD " << od;
            } else {
                EXPECT_EQ(difficulty, 10.f) << density << " objects a second, OD " << od;
            }
            // Steady: no step of a tenth of an object a second jumps far.
            if (before > 0.f) {
                EXPECT_LT(difficulty - before, 0.2f) << density << " objects a second, OD " << od;
            }
            before = difficulty;
        }
    }
    for (const double density : {0.5, 2.0, 6.0, 11.0}) {
        float before = 0.f;
        for (float od = 0.f; od <= 10.f; od += 0.5f) {
            const float difficulty = map_difficulty(minute_at(density, od));
            // There is no exception for the cap here, so at these densities 10 may be reached at
            // the last OD step at the earliest.
            EXPECT_GT(difficulty, before) << density << " objects a second, OD " << od;
            before = difficulty;
        }
    }
}

} // namespace
