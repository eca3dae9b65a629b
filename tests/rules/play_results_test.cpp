// A play's results worked out from its record: the counts, the accuracy, the errors' statistics, the
// histogram a results screen draws, and the offset a play can teach its map.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "rules/play_results.h"

namespace {

struct Hit {
    float error_ms;
    Grade grade;
};

// A record of those hits (on made-up beats) and that many circles let go.
PlayRecord record_of(const std::vector<Hit>& hits, int misses = 0)
{
    PlayRecord record;
    float beat = 1000.f;
    for (const Hit& hit : hits) {
        record.judged(beat, beat + hit.error_ms, hit.grade);
        beat += 500.f;
    }
    for (int i = 0; i < misses; ++i) {
        record.missed(beat);
        beat += 500.f;
    }
    return record;
}

constexpr Grade P = Grade::perfect;
constexpr Grade G = Grade::good;
constexpr Grade B = Grade::bad;

TEST(PlayResultsTest, CountsAccuracyAndTheHitsErrors)
{
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        int misses;
        int perfect, good, bad;
        double accuracy, mean, median, unstable_rate;
    };
    const Case cases[] = {
        // Deviations ±5, ±15 around 5: population variance 125 (a sample's would be 166.7).
        {"all perfect, an even count",
         {{-10.f, P}, {0.f, P}, {10.f, P}, {20.f, P}},
         0,
         4,
         0,
         0,
         1.0,
         5.0,
         5.0,
         10.0 * std::sqrt(125.0)},
        // Sorted -100 -70 -30 5 60: the middle one is -30; the mean is -27.
        {"mixed, an odd count, with misses",
         {{-30.f, P}, {60.f, G}, {-100.f, B}, {5.f, P}, {-70.f, G}},
         2,
         2,
         2,
         1,
         (2 * 3 + 2 * 2 + 1) / 21.0,
         -27.0,
         -30.0,
         10.0 * std::sqrt((9.0 + 7569.0 + 5329.0 + 1024.0 + 1849.0) / 5.0)},
        // Sorted -50 -20 40 110: between the two middle ones, 10, not the mean, 20.
        {"even count, the median between the middle two",
         {{110.f, B}, {-20.f, P}, {40.f, G}, {-50.f, G}},
         0,
         1,
         2,
         1,
         (3 + 2 * 2 + 1) / 12.0,
         20.0,
         10.0,
         10.0 * std::sqrt((90.0 * 90.0 + 40.0 * 40.0 + 20.0 * 20.0 + 70.0 * 70.0) / 4.0)},
        {"one hit: no spread", {{50.f, G}}, 0, 0, 1, 0, 2.0 / 3.0, 50.0, 50.0, 0.0},
        {"all missed", {}, 3, 0, 0, 0, 0.0, 0.0, 0.0, 0.0},
        {"nothing reached", {}, 0, 0, 0, 0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const PlayResults results = results_of(record_of(c.hits, c.misses));
        EXPECT_EQ(results.perfect, c.perfect) << c.what;
        EXPECT_EQ(results.good, c.good) << c.what;
        EXPECT_EQ(results.bad, c.bad) << c.what;
        EXPECT_EQ(results.miss, c.misses) << c.what;
        EXPECT_EQ(results.circles(), static_cast<int>(c.hits.size()) + c.misses) << c.what;
        EXPECT_DOUBLE_EQ(results.accuracy, c.accuracy) << c.what;
        EXPECT_EQ(results.has_hits, !c.hits.empty()) << c.what;
        EXPECT_NEAR(results.mean_error_ms, c.mean, 1e-9) << c.what;
        EXPECT_NEAR(results.median_error_ms, c.median, 1e-9) << c.what;
        EXPECT_NEAR(results.unstable_rate, c.unstable_rate, 1e-6) << c.what;
        EXPECT_FALSE(std::isnan(results.accuracy + results.mean_error_ms + results.unstable_rate)) << c.what;
    }
}

TEST(PlayResultsTest, EachHitFallsInOneBinOfTheFixedAxisByItsGrade)
{
    // Bins of 10 ms from -120: each one holds its lower edge; +120 closes the last one.
    struct Case {
        float error_ms;
        int bin;
    };
    const Case cases[] = {{-120.f, 0},  {-110.01f, 0}, {-110.f, 1}, {-0.1f, 11}, {0.f, 12},
                          {119.9f, 23}, {120.f, 23},   {-150.f, 0}, {150.f, 23}};
    for (const Case& c : cases) {
        const PlayResults results = results_of(record_of({{c.error_ms, B}}));
        for (int bin = 0; bin < PlayResults::bins; ++bin) {
            EXPECT_EQ(results.histogram[bin].bad, bin == c.bin ? 1 : 0) << c.error_ms << " ms, bin " << bin;
        }
    }

    // One bin keeps its hits apart by grade, so that its bar can be drawn in their colours.
    const PlayResults results = results_of(record_of({{41.f, G}, {45.f, G}, {49.f, B}, {-5.f, P}}, 1));
    EXPECT_EQ(results.histogram[16].perfect, 0);
    EXPECT_EQ(results.histogram[16].good, 2);
    EXPECT_EQ(results.histogram[16].bad, 1);
    EXPECT_EQ(results.histogram[11].perfect, 1);
    int drawn = 0;
    for (const PlayResults::ErrorBin& bin : results.histogram) {
        drawn += bin.total();
    }
    EXPECT_EQ(drawn, results.hits()) << "every hit once, misses never";
}

TEST(PlayResultsTest, APlayTeachesItsMapAnOffsetOnlyFromEnoughHits)
{
    // Half the hits `low`, half `low` + 1: the median is halfway, rounded away from 0.
    struct Case {
        int hits;
        float low;
        std::optional<int32_t> offset;
    };
    const Case cases[] = {
        {19, 12.f, std::nullopt}, {20, 12.f, 13}, {20, -13.f, -13}, {40, 3.f, 4}, {0, 0.f, std::nullopt}};
    for (const Case& c : cases) {
        std::vector<Hit> hits;
        for (int i = 0; i < c.hits; ++i) {
            hits.push_back({c.low + static_cast<float>(i % 2), P});
        }
        // Misses have no error: they neither count towards the 20 nor move the median.
        const PlayResults results = results_of(record_of(hits, 30));
        EXPECT_EQ(learned_offset_ms(results), c.offset) << c.hits << " hits from " << c.low;
    }
}

TEST(PlayResultsTest, TheFightsLengthAndAPauseCarryOver)
{
    PlayRecord record = record_of({{0.f, P}});
    EXPECT_FALSE(results_of(record).fight_seconds) << "left unfinished";
    record.ended(83250.f);
    record.ended(90000.f);
    record.mark_paused(5000.f, 1000.f, 80000.f);
    const PlayResults results = results_of(record);
    EXPECT_DOUBLE_EQ(*results.fight_seconds, 83.25) << "the first end counts";
    EXPECT_TRUE(results.paused);
}

TEST(PlayRecordTest, APauseMarksThePlayOnlyBetweenTheFirstAndTheLastBeat)
{
    // First circle's beat at 1 s, the last's at 60 s.
    struct Case {
        float at;
        bool marks;
    };
    const Case cases[] = {{-500.f, false}, {0.f, false},    {1000.f, false},  {1000.5f, true},
                          {30000.f, true}, {59999.f, true}, {60000.f, false}, {75000.f, false}};
    for (const Case& c : cases) {
        PlayRecord record;
        record.mark_paused(c.at, 1000.f, 60000.f);
        EXPECT_EQ(record.paused, c.marks) << c.at;
        // A pause outside the song never clears a mark made within it.
        record.mark_paused(30000.f, 1000.f, 60000.f);
        record.mark_paused(-500.f, 1000.f, 60000.f);
        EXPECT_TRUE(record.paused) << c.at;
    }
}

} // namespace
