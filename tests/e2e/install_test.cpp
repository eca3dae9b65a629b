// The game installed as a player installs it, then started from another folder: into a scratch prefix with
// `cmake --install`, and from the Debian package (built by CPack from this build) unpacked into a scratch
// root. Each shows its main menu, plays a run (each song left at once), keeps its leaderboard in the
// player's data folder, and exits cleanly.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool is_white(const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// Runs a program to its end; its exit status and everything it printed.
std::pair<int, std::string> run(const std::string& program, const std::vector<std::string>& args,
                                std::chrono::seconds timeout = 300s)
{
    ChildProcess child(program, args, {}, fs::current_path().string());
    const std::optional<int> status = child.wait_exit(timeout);
    return {status.value_or(-1), child.out() + child.err()};
}

class InstallTest : public testing::Test {
protected:
    // Starts the installed game from an empty folder, with a home of its own and no XDG variables; checks
    // its menu, plays a run to the leaderboard and closes it.
    void play_installed(const fs::path& executable)
    {
        const fs::path elsewhere = scratch.path() / "elsewhere";
        const fs::path home = scratch.path() / "home";
        fs::create_directories(elsewhere);
        fs::create_directories(home);
        ChildProcess game(executable.string(), {}, {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"},
                          elsewhere.string(), {"HOME=" + home.string()});
        const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
        ASSERT_TRUE(found) << game.err();
        const Window window = *found;
        // The menu as the run directory's game draws it: its labels, and a picture behind them.
        Screenshot shot;
        for (int i = 0; i < 100; ++i) {
            shot = x.capture(window);
            if (shot.width == 1600 && shot.count(40, 802, 360, 850, is_white) > 50) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(shot.width, 1600);
        for (int y : {200, 400, 600, 850}) {
            EXPECT_GT(shot.count(40, y - 48, 360, y, is_white), 50) << "label at y " << y;
        }
        EXPECT_GT(shot.count(500, 0, 1600, 900, [](const Rgb& p) { return p[0] > 150; }), 1000) << "the picture";

        x.move_pointer(window, 200, 200);
        x.click(1);
        for (const char* title : {"Zyndra - Blend S - Zyndra Sound Lab", "Zyndra - Marble Soda - Zyndra Sound Lab",
                                  "Zyndra - Pokemon Theme - Zyndra Sound Lab"}) {
            ASSERT_TRUE(x.wait_for_title(window, title, 20s)) << x.title(window) << game.err();
            x.tap_key("h");
        }
        ASSERT_TRUE(x.wait_for_title(window, "Zyndra - ", 20s)) << x.title(window);
        for (const char* key : {"i", "n", "s", "t"}) {
            x.tap_key(key);
            std::this_thread::sleep_for(40ms);
        }
        x.tap_key("Return");
        // Saved in the player's data folder, made for it.
        const auto saved = [&] {
            std::ifstream board(home / ".local" / "share" / "zyndra" / "leaderboard.txt");
            std::stringstream text;
            text << board.rdbuf();
            return text.str();
        };
        for (int i = 0; i < 200 && saved().rfind(" INST||", 0) != 0; ++i) {
            std::this_thread::sleep_for(25ms);
        }
        EXPECT_EQ(saved().rfind(" INST||", 0), 0u) << saved();
        x.close_window(window);
        EXPECT_EQ(game.wait_exit(10s), 0) << game.err();
        EXPECT_FALSE(fs::exists(elsewhere / "leaderboard.txt")) << "not in the working folder";
    }

    ScratchDir scratch;
    XDisplay x;
};

TEST_F(InstallTest, InstalledIntoAPrefixItStartsFromAnyFolderAndKeepsItsFilesInThePlayersFolders)
{
    const fs::path prefix = scratch.path() / "prefix";
    const auto [status, output] = run("cmake", {"--install", ZYNDRA_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(status, 0) << output;
    for (const char* file :
         {"bin/zyndra", "share/zyndra/shaders/sprite_batch.vs.glsl", "share/zyndra/data/textures/mainmenu.png",
          "share/zyndra/data/fonts/Exo2-Light.ttf", "share/zyndra/data/audio/13750_good_timing.aif",
          "share/zyndra/data/songs/BlendS/BlendS.wav", "share/applications/org.zyndra.Zyndra.desktop",
          "share/metainfo/org.zyndra.Zyndra.metainfo.xml", "share/icons/hicolor/scalable/apps/org.zyndra.Zyndra.svg",
          "share/icons/hicolor/48x48/apps/org.zyndra.Zyndra.png",
          "share/icons/hicolor/256x256/apps/org.zyndra.Zyndra.png"}) {
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    }
    EXPECT_EQ(run("desktop-file-validate", {(prefix / "share/applications/org.zyndra.Zyndra.desktop").string()}),
              std::make_pair(0, std::string()));
    const auto [valid, report] = run(
        "appstreamcli", {"validate", "--no-net", (prefix / "share/metainfo/org.zyndra.Zyndra.metainfo.xml").string()});
    EXPECT_EQ(valid, 0) << report;
    play_installed(prefix / "bin" / "zyndra");
}

TEST_F(InstallTest, TheDebianPackageHoldsTheGameWithItsDependenciesAndStartsUnpacked)
{
    const fs::path packages = scratch.path() / "packages";
    const auto [status, output] = run("cpack", {"-G", "DEB", "-B", packages.string(), "--config",
                                                std::string(ZYNDRA_BUILD_DIR) + "/CPackConfig.cmake"});
    ASSERT_EQ(status, 0) << output;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(packages)) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path();
        }
    }
    ASSERT_FALSE(deb.empty()) << output;

    const auto [listed, contents] = run("dpkg-deb", {"-c", deb.string()});
    ASSERT_EQ(listed, 0) << contents;
    for (const char* file :
         {"./usr/bin/zyndra", "./usr/share/zyndra/shaders/sprite_batch.fs.glsl",
          "./usr/share/zyndra/data/textures/song_box.png", "./usr/share/applications/org.zyndra.Zyndra.desktop",
          "./usr/share/metainfo/org.zyndra.Zyndra.metainfo.xml",
          "./usr/share/icons/hicolor/scalable/apps/org.zyndra.Zyndra.svg", "./usr/share/doc/zyndra/copyright"}) {
        EXPECT_NE(contents.find(file), std::string::npos) << file << "\n" << contents;
    }
    // The fonts are Debian's own, linked.
    EXPECT_NE(contents.find("./usr/share/zyndra/data/fonts/Exo2-Light.ttf -> /usr/share/fonts/"), std::string::npos)
        << contents;
    EXPECT_EQ(contents.find("build/"), std::string::npos) << "nothing of the build tree";

    const auto [fielded, depends] = run("dpkg-deb", {"-f", deb.string(), "Depends"});
    ASSERT_EQ(fielded, 0);
    for (const char* package :
         {"libglfw3", "libopenal1", "libsndfile1", "libsdl2", "libzip4", "libfreetype6", "fonts-roboto-unhinted"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    }

    const fs::path root = scratch.path() / "root";
    ASSERT_EQ(run("dpkg-deb", {"-x", deb.string(), root.string()}).first, 0);
    play_installed(root / "usr" / "bin" / "zyndra");
}

} // namespace
