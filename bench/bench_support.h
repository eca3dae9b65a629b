// Small helpers shared by the whole-game benchmarks: quiet progress lines, the process's resources.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/screen_flow.h"
#include "game/game_context.h"
#include "render/sprite_batch.h"
#include "render/texture_catalogue.h"
#include "rules/song_table.h"

namespace bench {

// What the game's screens are built with, made by the benchmark program once its window is up and
// released (screens first, then the pictures) before the window closes.
struct Game {
    std::unique_ptr<TextureCatalogue> catalogue;
    // What the screens draw into; drawn by draw_batch (frame_support.h).
    std::unique_ptr<SpriteBatch> batch;
    ScreenFlow flow;
    Run run;
    PlaySettings settings;

    GameContext context(vec2 screen_size = {1600.f, 900.f})
    {
        return GameContext{flow, *catalogue, run, settings, built_in_songs(), screen_size};
    }
};

// The program's one Game, set by its main for the benchmarks to use.
inline Game*& current_game()
{
    static Game* game = nullptr;
    return game;
}
inline Game& game() { return *current_game(); }

// Sends standard output to /dev/null for its lifetime: the game's progress lines (texture paths,
// "FMOD loaded sounds and music") would otherwise land in the middle of the report.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved = -1;
};

// The resident set in kB, as the kernel counts it.
inline long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Open file descriptors of this process (the directory listing's own descriptor not counted).
inline long open_file_count()
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1;
}

} // namespace bench
