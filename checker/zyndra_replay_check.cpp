// zyndra-replay-check [--exact] [--data DIR] [--map FILE.osu]... FILE.zrp...: plays replays through the rules again,
// as `zyndra --verify-replay` does, in a program that has nothing but the rules (no window, GL or sound), so
// that any machine or build can check a play. One line per replay (prefixed with its file when there are
// several); the exit status is the worst: 0 all played as they say, 1 one did not, 2 one was not played.
// --exact ends each line with the fight's end to the last bit: the boss's health and position, the ship's
// health, in C's hexadecimal floats.
// The built-in songs are looked for under DIR (by default the program's own folder when it holds data/,
// else the working folder), the maps named with --map, and the player's library.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "player_files/player_library.h"
#include "rules/replay_verification.h"

namespace fs = std::filesystem;

namespace {

fs::path own_folder()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

int usage()
{
    std::fprintf(stderr, "usage: zyndra-replay-check [--exact] [--data DIR] [--map FILE.osu]... FILE.zrp...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> replays;
    std::vector<std::string> maps;
    fs::path data;
    bool exact = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--exact") {
            exact = true;
        } else if ((argument == "--data" || argument == "--map") && i + 1 < argc) {
            const std::string named = fs::absolute(argv[++i]).string();
            if (argument == "--data") {
                data = named;
            } else {
                maps.push_back(named);
            }
        } else if (argument.starts_with("--")) {
            return usage();
        } else {
            replays.push_back(fs::absolute(argv[i]).string());
        }
    }
    if (replays.empty()) {
        return usage();
    }
    if (data.empty()) {
        const fs::path own = own_folder();
        data = !own.empty() && fs::is_directory(own / "data") ? own : fs::current_path();
    }
    std::error_code moved;
    fs::current_path(data, moved);
    if (moved) {
        std::fprintf(stderr, "%s: %s\n", data.c_str(), moved.message().c_str());
        return 2;
    }

    PlayerLibrary library(PlayerLibrary::default_places(), PlayerLibrary::Access::reads_only);
    int worst = 0;
    for (const std::string& replay : replays) {
        if (replays.size() > 1) {
            std::printf("%s: ", replay.c_str());
            std::fflush(stdout);
        }
        const int status = verify_replay_file(replay, maps, &library, exact);
        if (replays.size() > 1 && status == 2) {
            std::printf("not played\n"); // why is on standard error
        }
        worst = std::max(worst, status);
    }
    return worst;
}
