/*
 * Builds the player's data, cache and config folders with one helper, which tries an XDG variable
 * first and then a fixed path under HOME.
 */
#include "player_files/user_dirs.h"

#include <cstdlib>

namespace {

std::filesystem::path base_dir(const char* variable, const char* under_home)
{
    const char* value = std::getenv(variable);
    // The first character decides: "/tmp/c" gives /tmp/c/zyndra, while "" and "cache" fall through
    // to HOME.
    if (value != nullptr && value[0] == '/') {
        return std::filesystem::path(value) / "zyndra";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / under_home / "zyndra";
    }
    return {};
}

} // namespace

std::filesystem::path user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path user_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path user_config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }
