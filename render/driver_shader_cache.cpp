#include "render/driver_shader_cache.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "render/cache_room.h"

namespace fs = std::filesystem;

namespace {

// The variable Mesa 22.3 reads first; the older MESA_GLSL_CACHE_DISABLE only when this one is unset.
constexpr const char* disable_variable = "MESA_SHADER_CACHE_DISABLE";

// A true value as Mesa reads its boolean variables.
bool is_mesa_true(const char* value)
{
    if (value == nullptr) {
        return false;
    }
    for (const char* yes : {"1", "true", "y", "yes"}) {
        if (::strcasecmp(value, yes) == 0) {
            return true;
        }
    }
    return false;
}

// Only a true value counts: a player's "false" is overridden on a full disk, where the cache would end the
// game.
bool already_off()
{
    const char* value = std::getenv(disable_variable);
    return is_mesa_true(value != nullptr ? value : std::getenv("MESA_GLSL_CACHE_DISABLE"));
}

fs::path home_from_password_database()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return fs::path(found->pw_dir) / ".cache";
}

} // namespace

fs::path driver_shader_cache_folder()
{
    for (const char* variable : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
        if (const char* value = std::getenv(variable)) {
            return value;
        }
    }
    return home_from_password_database();
}

bool turn_driver_shader_cache_off_without_room()
{
    if (already_off()) {
        return false;
    }
    const fs::path folder = driver_shader_cache_folder();
    const std::optional<uint64_t> room = free_room(folder);
    if (!room || *room >= least_room_for_caches) {
        return false;
    }
    ::setenv(disable_variable, "true", 1);
    std::fprintf(stderr, "Only %llu KB free for caches in %s (under %llu MB): the shader caches are off\n",
                 static_cast<unsigned long long>(*room / 1024), folder.c_str(),
                 static_cast<unsigned long long>(least_room_for_caches >> 20));
    return true;
}
