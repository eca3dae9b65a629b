/*
 * Builds several folder layouts in a scratch directory and checks which root and leaderboard path
 * locate_game_files picks for a given executable and working folder. The layouts are made once and
 * shared by the table's rows, which differ in where the game sits and where it is started.
 * XDG_DATA_HOME is redirected for the length of the table.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "main/game_files.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(GameFilesTest, FoundInTheWorkingFolderBesideTheExecutableOrInstalled)
{
    ScratchDir scratch;
    const fs::path& s = scratch.path();
    // A run directory (the executable with its files), an installed prefix, and two plain folders.
    for (const fs::path& dir :
         {s / "run" / "shaders", s / "run" / "data", s / "prefix" / "bin",
          s / "prefix" / "share" / "zyndra" / "shaders", s / "prefix" / "share" / "zyndra" / "data",
          s / "copy" / "shaders", s / "copy" / "data", s / "elsewhere"}) {
        fs::create_directories(dir);
    }
    // Set before the lookups, so that the installed row's leaderboard lands under user-data in the
    // scratch folder.
    setenv("XDG_DATA_HOME", (s / "user-data").c_str(), 1);
    struct Case {
        const char* what;
        fs::path executable;
        fs::path working_dir;
        fs::path root;
        fs::path leaderboard;
        bool installed;
    };
    // The leaderboard is a bare relative name when the working folder holds the files, and a full
    // path otherwise, even when nothing is found.
    const Case cases[] = {
        {"the run directory, started there", s / "run" / "zyndra", s / "run", s / "run", "leaderboard.txt", false},
        {"a folder holding the files", s / "run" / "zyndra", s / "copy", s / "copy", "leaderboard.txt", false},
        {"the run directory's game from elsewhere", s / "run" / "zyndra", s / "elsewhere", s / "run",
         s / "elsewhere" / "leaderboard.txt", false},
        {"installed", s / "prefix" / "bin" / "zyndra", s / "elsewhere", s / "prefix" / "share" / "zyndra",
         s / "user-data" / "zyndra" / "leaderboard.txt", true},
        {"nowhere", s / "elsewhere" / "zyndra", s / "elsewhere", s / "elsewhere", s / "elsewhere" / "leaderboard.txt",
         false},
    };
    for (const Case& c : cases) {
        const GameFiles found = locate_game_files(c.executable, c.working_dir);
        EXPECT_EQ(found.root, c.root) << c.what;
        EXPECT_EQ(found.leaderboard, c.leaderboard) << c.what;
        EXPECT_EQ(found.installed, c.installed) << c.what;
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(running_executable().filename(), "zyndra_tests");
}

} // namespace
