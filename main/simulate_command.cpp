/*
 * Checks the arguments, reads the map and refuses one without hit objects or with a timing
 * problem, then builds one fight plan and plays it with each model player in turn. A failed check
 * prints its reason or the usage line on standard error and returns 2 before any result is
 * printed. The plan and the plays share one seed, which is 1 unless given.
 */
#include "main/simulate_command.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "beatmap/beatmap_reader.h"
#include "main/command_line.h"
#include "rules/fight_balance.h"
#include "rules/fight_plan.h"
#include "rules/fight_simulation.h"
#include "rules/song_state.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: zyndra --simulate FILE.osu [--seed N]\n");
    return 2;
}

} // namespace

int simulate_command(int count, char** arguments)
{
    // Two arguments would be an option without its value. Refusing zero here is what lets
    // arguments[0] be read below.
    if (count != 1 && count != 3) {
        return usage();
    }
    const std::string path = arguments[0];
    uint64_t seed = 1;
    if (count == 3) {
        // A wrong option word gives the same empty value as an unreadable number, so both end in
        // the usage line.
        const std::optional<uint64_t> given =
            std::string_view(arguments[1]) == "--seed" ? parse_seed(arguments[2]) : std::nullopt;
        if (!given) {
            return usage();
        }
        seed = *given;
    }

    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: the file cannot be opened\n", path.c_str());
        return 2;
    }
    Beatmap beatmap;
    try {
        // Any map is simulated as a map of the player's library.
        beatmap = parse_beatmap(file, nullptr, BeatmapRules::library);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
        return 2;
    }
    if (beatmap.hitObjects.empty()) {
        std::fprintf(stderr, "%s: no hit objects\n", path.c_str());
        return 2;
    }
    if (const std::optional<std::string> problem = map_timing_problem(beatmap, false)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), problem->c_str());
        return 2;
    }

    const FightPlan plan = library_fight_plan(beatmap, seed);
    const FightSimulation fight(beatmap);
    for (const ModelPlayer player : model_players) {
        const FightOutcome outcome = fight.play(plan, player, seed);
        // Times are held in milliseconds: an at_ms of 171200 prints as 171.2.
        std::printf("player=%s result=%s at_s=%.1f length_s=%.1f boss_left=%.2f ship_left=%.2f\n",
                    model_player_name(player), outcome.result == PlayResult::won ? "won" : "lost",
                    outcome.at_ms / 1000.f, fight.last_object_ms() / 1000.f, outcome.boss_left, outcome.ship_left);
    }
    return 0;
}
