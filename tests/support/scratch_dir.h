#pragma once
#include <filesystem>

// A folder of a test's own, removed (after returning to the run directory) when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};

// Links the game's shaders/ and data/ into dir, so the game can run there.
void link_game_files(const std::filesystem::path& dir);

// Makes dir the working directory with the game's shaders/ and data/ linked in, so a screen runs there
// as in the game while the files it writes (the leaderboard) stay in the test's own folder.
void work_in_with_game_files(const std::filesystem::path& dir);
