#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "render/effect.h"
#include "render/gl.h"
#include "render/program_cache.h"
#include "support/gl_test.h"
#include "support/small_tmpfs.h"
#include "support/std_capture.h"

namespace fs = std::filesystem;

namespace {

const char* const vertex_source = R"(#version 330 core
in vec3 in_position;
void main() { gl_Position = vec4(in_position, 1.0); }
)";
const char* const fragment_source = R"(#version 330 core
out vec4 color;
uniform vec3 fcolor;
void main() { color = vec4(fcolor, 1.0); }
)";

// Each test keeps its programs in its own folder, set the way a player would set it.
class ProgramCacheTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        const char* old = std::getenv("XDG_CACHE_HOME");
        saved_cache_home = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CACHE_HOME", (scratch_dir() / "cache").c_str(), 1);
        vs = file("pair.vs.glsl", vertex_source);
        fs_path = file("pair.fs.glsl", fragment_source);
    }
    void TearDown() override
    {
        if (saved_cache_home) {
            setenv("XDG_CACHE_HOME", saved_cache_home->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
        GlTest::TearDown();
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = (scratch_dir() / name).string();
        std::ofstream(path) << text;
        return path;
    }

    std::vector<fs::path> stored_files()
    {
        std::vector<fs::path> files;
        if (fs::exists(program_cache::directory())) {
            for (const auto& entry : fs::directory_iterator(program_cache::directory())) {
                files.push_back(entry.path());
            }
        }
        return files;
    }

    // Loads the pair into a fresh drawable: true when the driver compiled it (rather than reloading it).
    // The program must work either way: its uniform is found and no message is printed.
    bool load_compiles()
    {
        Effect effect;
        StdCapture err(STDERR_FILENO);
        EXPECT_TRUE(effect.load_from_file(vs.c_str(), fs_path.c_str()));
        EXPECT_EQ(err.finish(), "");
        EXPECT_GE(effect.uniform_location("fcolor"), 0);
        EXPECT_NE(effect.vertex, 0u);
        GLint compiled = 0;
        glGetShaderiv(effect.vertex, GL_COMPILE_STATUS, &compiled);
        effect.release(); // the last user: the next load starts from the files again
        return compiled != 0;
    }

    std::optional<std::string> saved_cache_home;
    std::string vs;
    std::string fs_path;
};

TEST_F(ProgramCacheTest, AProgramIsCompiledOnceThenReloaded)
{
    EXPECT_EQ(program_cache::directory(), scratch_dir() / "cache" / "zyndra" / "programs");
    EXPECT_TRUE(load_compiles());
    ASSERT_EQ(stored_files().size(), 1u);
    EXPECT_FALSE(load_compiles()) << "the second start reloads the stored program";
    EXPECT_FALSE(load_compiles());

    // A changed source is a different program: compiled, and stored beside the first.
    fs_path = file("pair.fs.glsl", std::string(fragment_source) + "// changed\n");
    EXPECT_TRUE(load_compiles());
    EXPECT_FALSE(load_compiles());
    EXPECT_EQ(stored_files().size(), 2u);
}

TEST_F(ProgramCacheTest, ADamagedFileMeansCompilingAgainAndIsReplaced)
{
    ASSERT_TRUE(load_compiles());
    ASSERT_EQ(stored_files().size(), 1u);
    const fs::path stored = stored_files().front();
    std::string good;
    {
        std::ifstream in(stored, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string flipped_binary = good;
    flipped_binary[flipped_binary.size() - 40] ^= 0x5a;
    std::string other_sources = good;
    other_sources.replace(other_sources.find("fcolor"), 6, "gcolor");
    std::string huge_size = good;
    huge_size[12 + 3] = '\x7f'; // the first part claims ~2 GB

    const struct {
        const char* what;
        std::string contents;
    } damaged[] = {
        {"empty", ""},
        {"garbage", "this is not a stored program at all, only words"},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut at the end", good.substr(0, good.size() - 1)},
        {"a flipped byte in the binary", flipped_binary},
        {"other sources under this name", other_sources},
        {"an absurd size", huge_size},
    };
    for (const auto& d : damaged) {
        std::ofstream(stored, std::ios::binary | std::ios::trunc) << d.contents;
        EXPECT_TRUE(load_compiles()) << d.what;
        EXPECT_FALSE(load_compiles()) << d.what << ": the file was stored anew";
    }
}

TEST_F(ProgramCacheTest, WithoutAWritableCacheEverythingStillWorks)
{
    // The cache folder's place is taken by a file: nothing can be stored, nothing is said.
    fs::create_directories(scratch_dir() / "cache");
    std::ofstream(scratch_dir() / "cache" / "zyndra") << "a file";
    EXPECT_TRUE(load_compiles());
    EXPECT_TRUE(load_compiles());

    // Relative base folders do not count; without HOME either there is no cache at all.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    unsetenv("HOME");
    EXPECT_TRUE(program_cache::directory().empty());
    EXPECT_TRUE(load_compiles());
    setenv("HOME", (scratch_dir() / "home").c_str(), 1);
    EXPECT_EQ(program_cache::directory(), scratch_dir() / "home" / ".cache" / "zyndra" / "programs");
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(ProgramCacheTest, NothingIsStoredOnANearlyFullDiskAndEverythingStillWorks)
{
    // A stored program takes a few kilobytes: the small disk has room for it, but not the room the
    // driver's cache is turned off below, and the full one has none at all.
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "full" : "with a megabyte free");
        SmallTmpfs disk(1 << 20);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.why_not();
        }
        if (filled) {
            disk.fill();
        }
        setenv("XDG_CACHE_HOME", disk.path().c_str(), 1);
        EXPECT_TRUE(load_compiles());
        EXPECT_TRUE(load_compiles()) << "nothing was stored to reload";
        EXPECT_FALSE(fs::exists(disk.path() / "zyndra"));
    }
}

TEST_F(ProgramCacheTest, AWriteCutShortLeavesNoFile)
{
    // The disk ends after a few bytes of the file, the way a full one would end it.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool compiled = load_compiles();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    EXPECT_TRUE(compiled);
    EXPECT_EQ(stored_files(), std::vector<fs::path>{}) << "neither a cut file nor the partial one";
    EXPECT_TRUE(load_compiles());
    EXPECT_FALSE(load_compiles()) << "stored once the disk has room again";
}

} // namespace
