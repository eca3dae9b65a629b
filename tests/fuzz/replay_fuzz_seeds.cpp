// Writes the replay fuzzer's seeds into the folder it is given: a few plays as replay files and as the
// bodies inside them, so that the fuzzer starts from both kinds of input it reads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_files/replay_body.h"
#include "player_files/replay_file.h"
#include "support/sample_replay.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    // Short plays: the fuzzer's inputs are a few kilobytes at most.
    const SampleReplayShape shapes[] = {
        {.steps = 60, .presses_per_second = 4.0, .steering_changes_per_second = 2.0, .seed = 1},
        {.steps = 300, .presses_per_second = 12.0, .steering_changes_per_second = 4.0, .seed = 2},
        {.steps = 600, .presses_per_second = 2.0, .steering_changes_per_second = 0.0, .wobbly_clock = false, .seed = 3},
    };
    int written = 0;
    for (const SampleReplayShape& shape : shapes) {
        const Replay replay = sample_replay(shape);
        for (const auto& [kind, bytes] :
             {std::pair{"file", encode_replay(replay)}, std::pair{"body", encode_replay_body(replay)}}) {
            const std::filesystem::path seed = folder / ("replay-" + std::to_string(shape.seed) + "-" + kind + ".seed");
            std::ofstream out(seed, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", seed.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("Wrote %d replay seeds into %s\n", written, folder.c_str());
    return 0;
}
