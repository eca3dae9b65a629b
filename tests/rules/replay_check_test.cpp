// The model players' plays, recorded as a person's are, checked through the rules a replay is checked
// with: the same fight, to the same end. With the real game's own play checked the same way end to end,
// this holds --simulate to the fight the game plays for a map and a seed.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "beatmap/beatmap_reader.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "rules/replay_check.h"
#include "rules/song_state.h"
#include "support/generated_map.h"

namespace {

TEST(ReplayCheckTest, AModelPlayersRecordedPlayChecksAsTheFightItPlayed)
{
    std::filesystem::current_path(ZYNDRA_RUN_DIR);
    for (const MapShape& shape : {MapShape{"Steady", 40.0, 2.0}, MapShape{"Streams", 60.0, 6.0, MapPattern::streams}}) {
        std::istringstream text(generated_map(shape));
        const Beatmap map = parse_beatmap(text, nullptr);
        const FightSimulation fight(map);
        for (const uint64_t seed : {1u, 2u, 7u}) {
            const FightPlan plan = library_fight_plan(map, seed);
            Song song;
            song.from_library = true;
            song.max_health = plan.ship_health;
            for (const ModelPlayer model : {ModelPlayer::perfect, ModelPlayer::steady, ModelPlayer::idle}) {
                const std::string which =
                    std::string(shape.name) + ", seed " + std::to_string(seed) + ", " + model_player_name(model);
                Replay replay;
                const FightOutcome outcome = fight.play(plan, model, seed, &replay);
                const ReplayCheck check = check_replay(replay, map, song);
                EXPECT_TRUE(check.matches(replay)) << which << ": " << check.line(replay);
                EXPECT_EQ(check.result, outcome.result == PlayResult::won ? PlayResult::won : PlayResult::lost)
                    << which;
                if (model == ModelPlayer::perfect) {
                    EXPECT_GT(check.perfect, 0) << which;
                    EXPECT_EQ(check.miss, 0) << which;
                }
            }
        }
    }
}

} // namespace
