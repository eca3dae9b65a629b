// The rules of a practised play, without a window: no-fail keeps the ship alive through every hit, and a
// section on repeat goes back to its lead-in at its end, its circles coming again and the boss refilling
// rather than falling.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "beatmap/beatmap_reader.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "rules/fight_start.h"
#include "rules/song_state.h"
#include "support/generated_map.h"

namespace {

// A fight that counts what happens to the ship and the boss.
class CountedFight : public SongState, private SongEvents {
public:
    CountedFight() { events = this; }

    int ship_hits = 0;
    int boss_hits = 0;
    int boss_deaths = 0;
    float least_ship_health = 1e9f;

private:
    void on_ship_hit() override
    {
        ++ship_hits;
        least_ship_health = std::min(least_ship_health, player.get_health());
    }
    void on_boss_hit() override { ++boss_hits; }
    void on_boss_died() override { ++boss_deaths; }
};

class PracticeRulesTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::current_path(ZYNDRA_RUN_DIR); }

    // Plays the map for `song_ms` of song (or to the fight's end) with the practice, every circle pressed on
    // its beat and the ship steered under its target when `playing`, or nothing done at all.
    void play(CountedFight& fight, const Practice& practice, bool playing, float song_ms, float ship_health,
              float boss_health)
    {
        std::istringstream text(generated_map({"practice, 3/s, 1 min", 60, 3}));
        const Beatmap map = parse_beatmap(text, nullptr);
        FightPlan plan = library_fight_plan(map, 1);
        plan.boss_health = boss_health;
        const FightStart start{plan, 1.f, ship_health, plan.song_length_ms, practice};
        ASSERT_TRUE(start_fight_without_window(fight, BeatTimeline(map), 1, start));
        const float step = 1000.f / 60.f * practice.rate();
        fight.song_time = fight.section_lead_in_start_ms() - (practice.section ? 0.f : plan.lead_in_ms);
        for (float played = 0.f; played < song_ms && fight.state == PlayResult::running; played += step) {
            fight.step(step, {1600.f, 900.f});
            if (playing) {
                // Every circle whose beat has come is pressed on it.
                for (size_t i = 0; i < fight.beat_circles.size();) {
                    const BeatCircle& circle = fight.beat_circles[i];
                    if (circle.get_hit_time() <= fight.song_time) {
                        fight.press_beat_at(circle.get_direction(), circle.get_hit_time());
                        continue;
                    }
                    ++i;
                }
                fight.player.set_movement({model_steering(fight), 0.f});
            }
            fight.song_time += step;
        }
    }
};

TEST_F(PracticeRulesTest, WithoutFailTheShipTakesEveryHitAndLivesWithItsLeastHealth)
{
    // A ship of two hits' health, standing still: it dies, or with no-fail it lives the song through.
    CountedFight mortal;
    play(mortal, {}, false, 70000.f, 1.f, 1000.f);
    ASSERT_EQ(mortal.state, PlayResult::lost);
    ASSERT_LT(*mortal.record.ended_at_ms, 55000.f) << "the ship died well before the song's end";

    CountedFight practised;
    play(practised, {100, std::nullopt, true}, false, 70000.f, 1.f, 1000.f);
    EXPECT_GT(practised.ship_hits, mortal.ship_hits) << "hit on after the health ran low";
    EXPECT_EQ(practised.least_ship_health, 0.5f);
    EXPECT_TRUE(practised.player.active);
    // It ends only as the song runs out.
    EXPECT_EQ(practised.state, PlayResult::lost);
    EXPECT_GT(*practised.record.ended_at_ms, 60000.f);
}

TEST_F(PracticeRulesTest, ASectionComesRoundAgainWithItsCirclesAndTheBossRefillsInsteadOfFalling)
{
    // 20 s to 30 s, at 1.5x, pressed perfectly for two minutes of song: a weak boss falls again and again.
    const Practice practice{150, SongSection{20000, 30000}, false};
    CountedFight fight;
    play(fight, practice, true, 120000.f, 10.f, 40.f);
    EXPECT_EQ(fight.state, PlayResult::running) << "a section is played until it is left";
    EXPECT_EQ(fight.boss_deaths, 0);
    EXPECT_GT(fight.boss_hits, 40) << "the boss took shot after shot, refilled each time it fell";
    EXPECT_GT(fight.boss.get_health(), 0.f);
    // Two minutes of song went round the 12 s from its lead-in to its end nine times, and every press
    // was on a circle of the section.
    EXPECT_GE(fight.section_repeats, 9u);
    EXPECT_LE(fight.section_repeats, 10u);
    ASSERT_FALSE(fight.record.presses.empty());
    for (const JudgedPress& press : fight.record.presses) {
        EXPECT_GE(press.beat_ms, 20000.f);
        EXPECT_LT(press.beat_ms, 30000.f);
        EXPECT_EQ(press.grade, Grade::perfect);
    }
    // About 3 circles a second: each pass pressed the section's 30 again.
    EXPECT_GE(fight.record.presses.size(), 9u * 28u);
    EXPECT_TRUE(fight.record.missed_beats_ms.empty());
}

} // namespace
