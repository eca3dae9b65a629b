#include "main/verify_replay_command.h"

#include <cstdio>

#include "player_files/player_library.h"
#include "rules/replay_verification.h"

int verify_replay_command(int count, char** arguments)
{
    if (count != 1) {
        std::fprintf(stderr, "usage: zyndra --verify-replay FILE.zrp\n");
        return 2;
    }
    // The library as the game finds it, only read: a check keeps nothing.
    PlayerLibrary library(PlayerLibrary::default_places(), PlayerLibrary::Access::reads_only);
    return verify_replay_file(arguments[0], {}, &library);
}
