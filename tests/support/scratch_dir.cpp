/*
 * Gives a test process a folder under the system's temporary directory, named by process id, and
 * can link the game's files into it.
 */
#include "support/scratch_dir.h"

#include <string>
#include <unistd.h>

ScratchDir::ScratchDir() : dir(std::filesystem::temp_directory_path() / ("zyndra-test-" + std::to_string(getpid())))
{
    std::filesystem::create_directories(dir);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Leaves the folder before deleting it; the error_code overloads report failures without
    // throwing out of the destructor. Links are removed as links, so the game's own files stay.
    std::filesystem::current_path(ZYNDRA_RUN_DIR, ignored);
    std::filesystem::remove_all(dir, ignored);
}

void link_game_files(const std::filesystem::path& dir)
{
    const std::filesystem::path run_dir = ZYNDRA_RUN_DIR;
    for (const char* name : {"shaders", "data"}) {
        if (!std::filesystem::exists(dir / name)) {
            std::filesystem::create_directory_symlink(run_dir / name, dir / name);
        }
    }
}

void work_in_with_game_files(const std::filesystem::path& dir)
{
    link_game_files(dir);
    std::filesystem::current_path(dir);
}
