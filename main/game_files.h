#pragma once
#include <filesystem>

// Where the game's own files (shaders/, data/) are, and where the run's leaderboard goes, whichever way
// the game was started:
// - in a folder that holds shaders/ and data/ (the run directory, or a copy of its files): there, and
//   leaderboard.txt in that working folder;
// - the run directory's executable started from another folder: the files beside the executable, the
//   leaderboard still in the working folder;
// - installed, as <prefix>/bin/zyndra with its files in <prefix>/share/zyndra/: the files there, and the
//   leaderboard in the player's data folder ($XDG_DATA_HOME/zyndra/leaderboard.txt).
// Otherwise the working folder, as in the first case (the game then reports what it cannot find).
struct GameFiles {
    std::filesystem::path root;
    std::filesystem::path leaderboard;
    bool installed = false;
};

GameFiles locate_game_files(const std::filesystem::path& executable, const std::filesystem::path& working_dir);

// The running program's own file (empty when the system does not say).
std::filesystem::path running_executable();
