#include "main/verify_replay_command.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "beatmap/beatmap_reader.h"
#include "player_files/player_library.h"
#include "player_files/replay_file.h"
#include "rules/fight_plan.h"
#include "rules/replay_check.h"
#include "rules/replay_song.h"

int verify_replay_command(int count, char** arguments)
{
    if (count != 1) {
        std::fprintf(stderr, "usage: zyndra --verify-replay FILE.zrp\n");
        return 2;
    }
    const std::string path = arguments[0];
    const ReplayRead read = read_replay_file(path);
    if (!read.ok()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), read.reason.c_str());
        return 2;
    }
    const Replay& replay = *read.replay;

    // The library as the game finds it, only read: a check keeps nothing.
    PlayerLibrary library(PlayerLibrary::default_places(), PlayerLibrary::Access::reads_only);
    const ReplaySong found = replay_song(replay, built_in_songs(), &library);
    if (!found.song) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), found.problem.c_str());
        return 2;
    }
    const std::string beatmap_path = found.song->beatmap_path();
    std::ifstream file(beatmap_path, std::ios::binary);
    Beatmap beatmap;
    try {
        beatmap =
            parse_beatmap(file, nullptr, found.song->from_library ? BeatmapRules::library : BeatmapRules::built_in);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", beatmap_path.c_str(), error.what());
        return 2;
    }
    if (!file.is_open() || beatmap.hitObjects.empty()) {
        std::fprintf(stderr, "%s: its map cannot be read\n", path.c_str());
        return 2;
    }
    if (const std::optional<std::string> problem = map_timing_problem(beatmap, true)) {
        std::fprintf(stderr, "%s: %s\n", beatmap_path.c_str(), problem->c_str());
        return 2;
    }
    const ReplayCheck check = check_replay(replay, beatmap, *found.song);
    std::printf("%s\n", check.line(replay).c_str());
    return check.matches(replay) ? 0 : 1;
}
