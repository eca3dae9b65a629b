#include "main/game_files.h"

#include "player_files/user_dirs.h"

namespace fs = std::filesystem;

namespace {
bool holds_game_files(const fs::path& dir)
{
    std::error_code error;
    return !dir.empty() && fs::is_directory(dir / "shaders", error) && fs::is_directory(dir / "data", error);
}
} // namespace

GameFiles locate_game_files(const fs::path& executable, const fs::path& working_dir)
{
    const fs::path leaderboard = working_dir / "leaderboard.txt";
    if (holds_game_files(working_dir)) {
        // Named as the game always named it (its messages say "leaderboard.txt").
        return {working_dir, "leaderboard.txt", false};
    }
    const fs::path beside = executable.parent_path();
    if (holds_game_files(beside)) {
        return {beside, leaderboard, false};
    }
    const fs::path shared = beside.parent_path() / "share" / "zyndra";
    if (holds_game_files(shared)) {
        const fs::path data = user_data_dir();
        // Without a data folder of the player's own, the working folder keeps the leaderboard.
        return {shared, data.empty() ? leaderboard : data / "leaderboard.txt", true};
    }
    return {working_dir, leaderboard, false};
}

fs::path running_executable()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path{} : self;
}
