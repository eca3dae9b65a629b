#include "support/scratch_dir.h"

#include <string>
#include <unistd.h>

ScratchDir::ScratchDir()
    : dir(std::filesystem::temp_directory_path() / ("zyndra-test-" + std::to_string(getpid())))
{
    std::filesystem::create_directories(dir);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::current_path(ZYNDRA_RUN_DIR, ignored);
    std::filesystem::remove_all(dir, ignored);
}
