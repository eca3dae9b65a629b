// A library song's fight, measured over many kinds of map: the community's real files and generated ones
// from half an object a second to twelve, thirty seconds to a 53-minute marathon, even, in streams and with
// one long break. On each, with the fight measured for it, a good player (who presses and steers like a
// person) wins late in the song, the perfect player no later, the one who lets every fifth circle go no
// sooner (or leaves little of the boss), and the idle one loses.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "beatmap/beatmap_reader.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "rules/song_state.h"
#include "support/generated_map.h"

namespace {

struct Map {
    std::string name;
    Beatmap beatmap;
};

// Every standard-mode map the community's folder holds with at least 50 objects over at least 30 s.
std::vector<Map> community_maps()
{
    std::vector<Map> maps;
    std::error_code listing;
    for (const auto& file : std::filesystem::directory_iterator(ZYNDRA_SHARED_BEATMAPS, listing)) {
        std::ifstream in(file.path());
        Beatmap beatmap;
        try {
            beatmap = parse_beatmap(in, nullptr);
        } catch (const std::exception&) {
            continue;
        }
        if (beatmap.generalInfo.mode == 0 && beatmap.hitObjects.size() >= 50 && last_object_ms(beatmap) >= 30000.f) {
            maps.push_back({file.path().filename().string(), std::move(beatmap)});
        }
    }
    return maps;
}

Map generated(const MapShape& shape)
{
    std::istringstream text(generated_map(shape));
    return {shape.name, parse_beatmap(text, nullptr)};
}

class FightBalanceTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::current_path(ZYNDRA_RUN_DIR); }

    // The four model players on a map's measured fight; the rules each must keep.
    void expect_fair(const Map& map, uint64_t seed)
    {
        const MeasuredFight measured = measure_library_fight(map.beatmap, seed);
        const FightPlan& plan = measured.plan;
        const FightSimulation fight(map.beatmap);
        const float length = fight.last_object_ms();
        const FightOutcome perfect = fight.play(plan, ModelPlayer::perfect, seed);
        const FightOutcome good = fight.play(plan, ModelPlayer::good, seed);
        const FightOutcome steady = fight.play(plan, ModelPlayer::steady, seed);
        const FightOutcome idle = fight.play(plan, ModelPlayer::idle, seed);
        const std::string what = map.name + ", seed " + std::to_string(seed);
        const auto share = [&](const FightOutcome& outcome) {
            char text[48];
            std::snprintf(text, sizeof text, "%s at %5.1f %%", outcome.result == PlayResult::won ? "won " : "lost",
                          100.f * outcome.at_ms / length);
            return std::string(text);
        };
        std::printf("%-40s perfect %s, good %s, steady %s (boss %.2f), idle %s\n", what.c_str(), share(perfect).c_str(),
                    share(good).c_str(), share(steady).c_str(), steady.boss_left, share(idle).c_str());
        ASSERT_EQ(good.result, PlayResult::won) << what;
        EXPECT_GE(good.at_ms, 0.75f * length) << what;
        EXPECT_LE(good.at_ms, 0.95f * length) << what;
        // What the balance measured is the fight a good play of that seed has.
        EXPECT_EQ(measured.good_wins_at_ms, good.at_ms) << what;
        EXPECT_EQ(perfect.result, PlayResult::won) << what;
        EXPECT_LE(perfect.at_ms, good.at_ms) << what;
        if (steady.result == PlayResult::won) {
            EXPECT_GE(steady.at_ms, good.at_ms) << what;
        } else {
            EXPECT_LE(steady.boss_left, 0.35f) << what;
            EXPECT_GT(steady.ship_left, 0.f) << what << ": the steady player survives the song";
        }
        EXPECT_EQ(idle.result, PlayResult::lost) << what;
        EXPECT_EQ(idle.boss_left, 1.f) << what;
    }
};

TEST_F(FightBalanceTest, EveryKindOfMapGetsAFightThatLastsItsSong)
{
    std::vector<Map> maps = community_maps();
    const MapShape shapes[] = {
        {"sparse, 0.5/s, 3 min", 180, 0.5},
        {"easy, 1.7/s, 30 s", 30, 1.7},
        {"normal, 2/s, 3 min", 180, 2},
        {"hard, 5/s, 3 min", 180, 5},
        {"dense, 12/s, 3 min", 180, 12},
        {"dense and short, 12/s, 30 s", 30, 12},
        {"streams, 6/s, 3 min", 180, 6, MapPattern::streams},
        {"streams, 12/s, 1 min", 60, 12, MapPattern::streams},
        {"a long break, 3/s, 3 min", 180, 3, MapPattern::long_break},
        {"a long break, 1/s, 1 min", 60, 1, MapPattern::long_break},
        {"sparse and long, 0.5/s, 20 min", 1200, 0.5},
        {"long, 5/s, 20 min", 1200, 5},
    };
    for (const MapShape& shape : shapes) {
        maps.push_back(generated(shape));
    }
    for (const Map& map : maps) {
        for (const uint64_t seed : {1u, 2u, 3u}) {
            expect_fair(map, seed);
        }
    }
}

TEST_F(FightBalanceTest, AMarathonIsAFightTheLengthOfTheSongThatASteadyPlayerSurvives)
{
    expect_fair(generated({"marathon, 4/s, 53 min", 3180, 4}), 1);
}

TEST_F(FightBalanceTest, TheSameMapAndSeedGiveTheSameFight)
{
    const Map map = generated({"normal, 2/s, 1 min", 60, 2});
    const FightPlan plan = library_fight_plan(map.beatmap, 5);
    const FightPlan again = library_fight_plan(map.beatmap, 5);
    EXPECT_EQ(plan.boss_health, again.boss_health);
    const FightSimulation fight(map.beatmap);
    const FightOutcome first = fight.play(plan, ModelPlayer::steady, 5);
    const FightOutcome second = fight.play(plan, ModelPlayer::steady, 5);
    EXPECT_EQ(first.at_ms, second.at_ms);
    EXPECT_EQ(first.boss_left, second.boss_left);
    EXPECT_EQ(first.ship_left, second.ship_left);
    // Another seed is another fight.
    const FightOutcome other = fight.play(plan, ModelPlayer::steady, 6);
    EXPECT_TRUE(other.at_ms != first.at_ms || other.boss_left != first.boss_left || other.ship_left != first.ship_left);
}

// Song select measures fights on a worker thread while the game plays on the main one: two fights played
// at once are each the fight played alone.
TEST_F(FightBalanceTest, FightsPlayedOnTwoThreadsAtOnceAreTheFightsPlayedAlone)
{
    const Map map = generated({"dense, 12/s, 1 min", 60, 12});
    const FightPlan plan = library_fight_plan(map.beatmap, 7);
    const auto play = [&](uint64_t seed) { return FightSimulation(map.beatmap).play(plan, ModelPlayer::good, seed); };
    const FightOutcome alone[] = {play(7), play(8)};
    FightOutcome together[2];
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] { together[i] = play(7 + i); });
        }
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].result, alone[i].result) << "seed " << 7 + i;
        EXPECT_EQ(together[i].at_ms, alone[i].at_ms) << "seed " << 7 + i;
        EXPECT_EQ(together[i].boss_left, alone[i].boss_left) << "seed " << 7 + i;
        EXPECT_EQ(together[i].ship_left, alone[i].ship_left) << "seed " << 7 + i;
    }
}

TEST(LeadInTest, ALibrarySongStartsEarlyEnoughForItsFirstCircleToFlyItsWholeWay)
{
    struct Case {
        const char* what;
        int first_object_ms;
        int audio_lead_in_ms;
        float lead_in_ms;
    };
    // Whole steps of 1000/60 ms.
    const Case cases[] = {
        {"first circle at 956 ms", 956, 0, 43.f * 1000.f / 60.f},
        {"first circle later than a flight", 2000, 0, 0.f},
        {"exactly a flight", 1668, 0, 0.f},
        {"the map's own lead-in is longer", 956, 2000, 120.f * 1000.f / 60.f},
        {"the map's own lead-in alone", 3000, 500, 30.f * 1000.f / 60.f},
        {"an object before the music", -500, 0, 131.f * 1000.f / 60.f},
    };
    for (const Case& c : cases) {
        Beatmap beatmap;
        beatmap.generalInfo.audioLeadIn = c.audio_lead_in_ms;
        beatmap.hitObjects.resize(2);
        beatmap.hitObjects[0].time = c.first_object_ms + 100;
        beatmap.hitObjects[1].time = c.first_object_ms;
        EXPECT_NEAR(lead_in_ms(beatmap), c.lead_in_ms, 1e-3) << c.what;
    }
    EXPECT_EQ(lead_in_ms(Beatmap{}), 0.f) << "no objects";
}

} // namespace
