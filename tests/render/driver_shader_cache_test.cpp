/*
 * Tests when Mesa's shader cache on disk is turned off for lack of room. Two small tmpfs mounts
 * stand in for a full disk and a roomy one, and each case points the cache variables at them. The
 * return value, the resulting variable and the message on standard error must agree. Since the
 * environment belongs to the process, each case clears it first and restores it afterwards; where
 * the mounts cannot be made, the test is skipped.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "render/cache_room.h"
#include "render/driver_shader_cache.h"
#include "support/small_tmpfs.h"
#include "support/std_capture.h"

namespace {

// This list drives the saving, the clearing and the restoring. A case may only set variables named
// here, or its value would leak into the next one.
const std::vector<std::string> mesa_variables = {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME",
                                                 "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"};

// Puts the variables back as they were when the test began.
class SavedEnvironment {
public:
    SavedEnvironment()
    {
        for (const std::string& name : mesa_variables) {
            const char* value = std::getenv(name.c_str());
            // Entries stay in step with mesa_variables by index; nullopt marks a variable that was
            // not set, which differs from one set to an empty string.
            saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedEnvironment()
    {
        for (size_t i = 0; i < mesa_variables.size(); ++i) {
            if (saved[i]) {
                setenv(mesa_variables[i].c_str(), saved[i]->c_str(), 1);
            } else {
                unsetenv(mesa_variables[i].c_str());
            }
        }
    }

private:
    std::vector<std::optional<std::string>> saved;
};

TEST(DriverShaderCacheTest, IsTurnedOffOnlyWhereMesaWouldPutItAndRoomIsShort)
{
    SmallTmpfs full(64 << 10);
    // Only a limit: an empty tmpfs takes no memory.
    SmallTmpfs roomy(least_room_for_caches + (1 << 20));
    if (!full.mounted() || !roomy.mounted()) {
        GTEST_SKIP() << full.why_not() << roomy.why_not();
    }
    full.fill();
    ASSERT_EQ(free_room(full.path()), 0u);
    ASSERT_GE(free_room(roomy.path()), least_room_for_caches);
    const std::string full_dir = full.path().string();
    const std::string roomy_dir = roomy.path().string();

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> set;
        bool turned_off;
    };
    // Mesa's own folder variables outrank the cache home in both directions. A folder that does
    // not exist yet is judged by the disk it would be made on. A disable variable holding "false"
    // leaves the cache on, so the lack of room still counts.
    const std::vector<Case> cases = {
        {"the cache home is full", {{"XDG_CACHE_HOME", full_dir}}, true},
        {"a folder not made yet on a full disk", {{"XDG_CACHE_HOME", full_dir + "/not/made/yet"}}, true},
        {"the cache home has room", {{"XDG_CACHE_HOME", roomy_dir}}, false},
        {"Mesa's own folder has room", {{"XDG_CACHE_HOME", full_dir}, {"MESA_SHADER_CACHE_DIR", roomy_dir}}, false},
        {"Mesa's own folder is full", {{"XDG_CACHE_HOME", roomy_dir}, {"MESA_SHADER_CACHE_DIR", full_dir}}, true},
        {"Mesa's older folder is full", {{"XDG_CACHE_HOME", roomy_dir}, {"MESA_GLSL_CACHE_DIR", full_dir}}, true},
        {"the player turned it off already",
         {{"XDG_CACHE_HOME", full_dir}, {"MESA_SHADER_CACHE_DISABLE", "true"}},
         false},
        {"the player turned it off the older way",
         {{"XDG_CACHE_HOME", full_dir}, {"MESA_GLSL_CACHE_DISABLE", "1"}},
         false},
        {"the player turned it on", {{"XDG_CACHE_HOME", full_dir}, {"MESA_SHADER_CACHE_DISABLE", "false"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the clearing below, which would otherwise be what gets saved.
        const SavedEnvironment saved;
        for (const std::string& name : mesa_variables) {
            unsetenv(name.c_str());
        }
        for (const auto& [name, value] : c.set) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        StdCapture err(STDERR_FILENO);
        EXPECT_EQ(turn_driver_shader_cache_off_without_room(), c.turned_off);
        const std::string said = err.finish();
        if (c.turned_off) {
            EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
            // The folder is asked for while the case's variables are still set, so the message has
            // to name the folder that this case selects.
            EXPECT_EQ(said, "Only 0 KB free for caches in " + driver_shader_cache_folder().string() +
                                " (under 64 MB): the shader caches are off\n");
        } else {
            // Silence is also expected where the player had already turned the cache off, even
            // though that disk is full.
            EXPECT_EQ(said, "");
        }
    }
}

} // namespace
