#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "render/texture_catalogue.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/x_display.h"

using namespace std::chrono_literals;

namespace {

std::string texture_paths()
{
    std::string paths;
    for (const char* name : TextureCatalogue::texture_names) {
        paths += std::string("data/textures/") + name + ".png\n";
    }
    return paths;
}

bool is_white(const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool is_green(const Rgb& p) { return p[1] > 200 && p[0] < 80 && p[2] < 80; }
bool is_clear_colour(const Rgb& p) { return p[0] == 76 && p[1] == 76 && p[2] == 204; }

// Label pixels in the upper half of a menu button centred at (200, y).
template <typename Test> int label_pixels(const Screenshot& shot, int y, Test test)
{
    return shot.count(40, y - 48, 360, y, test);
}

class GameBinaryTest : public testing::Test {
protected:
    // Starts the game and waits for its window.
    Window start(GameProcess& game)
    {
        const auto window = x.wait_for_window("Zyndra", game.pid(), 10s);
        EXPECT_TRUE(window) << "no window; stderr: " << game.err();
        return window.value_or(0);
    }

    // The window once it shows what is expected (the first frames may still be black), or the last try.
    template <typename Ready> Screenshot shot_when(Window window, Ready ready)
    {
        Screenshot shot;
        for (int i = 0; i < 100; ++i) {
            shot = x.capture(window);
            if (ready(shot)) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return shot;
    }
    // Waits until the window's title is exactly this.
    bool wait_for_title(Window window, const std::string& title, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (x.title(window) != title) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    Screenshot menu_shot(Window window)
    {
        return shot_when(window, [](const Screenshot& shot) { return label_pixels(shot, 850, is_white) > 50; });
    }

    XDisplay x;
};

TEST_F(GameBinaryTest, ShowsTheMainMenuAndExitEndsIt)
{
    GameProcess game;
    const Window window = start(game);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.wait_for_output(texture_paths(), 10s)) << game.out();
    EXPECT_EQ(game.out().rfind(texture_paths(), 0), 0u) << "the nineteen paths come first, in order";
    EXPECT_EQ(x.title(window), "Zyndra");

    const Screenshot shot = menu_shot(window);
    ASSERT_EQ(shot.width, 1600);
    ASSERT_EQ(shot.height, 900);
    // The four labels sit in the upper halves of the four boxes of the left column.
    for (int y : {200, 400, 600, 850}) {
        EXPECT_GT(label_pixels(shot, y, is_white), 50) << "label at y " << y;
        EXPECT_EQ(label_pixels(shot, y, is_green), 0) << "label at y " << y;
    }
    EXPECT_EQ(shot.count(0, 0, 1600, 900, is_clear_colour), 0) << "the background covers the window";
    EXPECT_GT(shot.count(500, 0, 1600, 900, [](const Rgb& p) { return p[0] > 150; }), 1000)
        << "the picture is not blank";

    // Hovering "Exit" turns its label green, then a click on it ends the game.
    x.move_pointer(window, 200, 850);
    const Screenshot hovered =
        shot_when(window, [](const Screenshot& shot) { return label_pixels(shot, 850, is_green) > 50; });
    EXPECT_GT(label_pixels(hovered, 850, is_green), 50);
    EXPECT_GT(label_pixels(hovered, 200, is_white), 50) << "other labels stay white";

    x.click(1);
    EXPECT_EQ(game.wait_exit(10s), 0);
    EXPECT_EQ(game.out(), texture_paths() + "Clicking");
    EXPECT_EQ(game.err(), "");
}

TEST_F(GameBinaryTest, AFullRunEndsOnTheLeaderboardWithTheNewLineAndReturnsToANewMenu)
{
    ScratchDir folder;
    link_game_files(folder.path());
    std::ofstream(folder.path() / "leaderboard.txt") << " TOP||999999999\n LOW||1\n";
    GameProcess game({}, {}, folder.path().string());
    const Window window = start(game);
    ASSERT_NE(window, 0u);
    menu_shot(window);
    x.move_pointer(window, 200, 200);
    x.click(1);
    // Each song starts, shows its title, and H ends it at once.
    for (const char* song : {"Blend S - Zyndra Sound Lab", "Marble Soda - Zyndra Sound Lab",
                             "Pokemon Theme - Zyndra Sound Lab"}) {
        const std::string title = std::string("Zyndra - ") + song;
        ASSERT_TRUE(wait_for_title(window, title)) << "no " << title << "; now " << x.title(window) << "\n"
                                                   << game.err();
        const Screenshot shot = shot_when(window, [](const Screenshot& s) {
            return s.count(1300, 850, 1600, 895, is_white) > 20; // the score at the bottom right
        });
        EXPECT_GT(shot.count(1300, 850, 1600, 895, is_white), 20) << song;
        x.tap_key("h");
    }

    // The name entry: its title is the bare prefix; the name is typed and Enter saves it.
    ASSERT_TRUE(wait_for_title(window, "Zyndra - ")) << x.title(window);
    for (const char* key : {"b", "o", "b", "7"}) {
        x.tap_key(key);
        // A release and a press of one key within a few milliseconds read as a held key's repeat.
        std::this_thread::sleep_for(40ms);
    }
    x.tap_key("Return");
    const auto saved_line = [&] {
        std::ifstream in(folder.path() / "leaderboard.txt");
        std::string line, last;
        while (std::getline(in, line)) {
            last = line;
        }
        return last;
    };
    for (int i = 0; i < 200 && saved_line().rfind(" BOB7||", 0) != 0; ++i) {
        std::this_thread::sleep_for(25ms);
    }
    const std::string line = saved_line();
    ASSERT_EQ(line.rfind(" BOB7||", 0), 0u) << line;
    const long run_score = std::stol(line.substr(7));
    EXPECT_GT(run_score, 0) << "H ends each song with a bonus";

    // The leaderboard shows three boxes down the right edge (the new line ranks second) and "Back".
    const auto boxes_shown = [](const Screenshot& s) {
        int rows = 0;
        for (int y = 50; y < 300; y += 100) {
            rows += s.count(1584 - 170, y - 5, 1584, y + 5, [](const Rgb& p) { return p[0] + p[1] + p[2] > 0; }) > 0;
        }
        return rows;
    };
    const Screenshot board = shot_when(window, [&](const Screenshot& s) { return label_pixels(s, 850, is_white) > 50; });
    EXPECT_EQ(boxes_shown(board), 3);
    EXPECT_EQ(x.title(window), "Zyndra - ");

    x.move_pointer(window, 200, 850);
    x.click(1);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Main Menu")) << x.title(window);
    EXPECT_NE(game.out().find("FMOD loaded sounds and music"), std::string::npos);
    EXPECT_EQ(game.out().find("issues"), std::string::npos);
    x.close_window(window);
    EXPECT_EQ(game.wait_exit(10s), 0);
}

TEST_F(GameBinaryTest, SongSelectPlaysOneSongAndComesBack)
{
    ScratchDir folder;
    link_game_files(folder.path());
    GameProcess game({}, {}, folder.path().string());
    const Window window = start(game);
    ASSERT_NE(window, 0u);
    menu_shot(window);
    x.move_pointer(window, 200, 400);
    x.click(1);
    // The song boxes (768x128) stack from the top at the right edge; the second is Marble Soda.
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Song Select")) << x.title(window);
    x.move_pointer(window, 1584 - 384, 128 + 64);
    x.click(1);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Marble Soda - Zyndra Sound Lab")) << x.title(window);
    x.tap_key("h");
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Song Select")) << x.title(window);
    x.move_pointer(window, 200, 850);
    x.click(1);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Main Menu")) << x.title(window);
    x.close_window(window);
    EXPECT_EQ(game.wait_exit(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "leaderboard.txt")) << "a single song saves nothing";
}

TEST_F(GameBinaryTest, ClosingTheWindowEndsWithStatusZero)
{
    GameProcess game;
    const Window window = start(game);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.wait_for_output("blends_background", 10s));
    x.close_window(window);
    EXPECT_EQ(game.wait_exit(10s), 0);
    EXPECT_EQ(game.err(), "");
}

TEST_F(GameBinaryTest, OnlyDashCapitalFGoesFullscreenAndTheArgumentIsEchoed)
{
    const auto screen = x.screen_size();
    ASSERT_NE(screen, std::make_pair(1600, 900)) << "run under a screen larger than the window (./test.sh)";
    struct Case {
        std::string argument;
        std::pair<int, int> size;
    };
    const Case cases[] = {
        {"-F", screen},
        {"-f", {1600, 900}},
        {"-Fx", {1600, 900}},
        {"%s%n%d", {1600, 900}},
    };
    for (const Case& c : cases) {
        GameProcess game({c.argument});
        const Window window = start(game);
        ASSERT_NE(window, 0u) << c.argument;
        EXPECT_EQ(x.size(window), c.size) << c.argument;
        ASSERT_TRUE(game.wait_for_output("blends_background", 10s)) << c.argument;
        EXPECT_EQ(game.out().rfind(c.argument + "data/textures/character.png\n", 0), 0u) << game.out();
        if (c.argument == "-F") {
            // The 1600x900 scene is stretched over the whole screen.
            const auto exit_label = [](const Screenshot& shot) {
                return shot.count(40, 1020 - 58, 430, 1020, is_white);
            };
            const Screenshot shot = shot_when(window, [&](const Screenshot& s) { return exit_label(s) > 50; });
            EXPECT_GT(exit_label(shot), 50) << "Exit, scaled with the screen";
            EXPECT_EQ(shot.count(0, 0, shot.width, shot.height, is_clear_colour), 0);
        }
        x.close_window(window);
        EXPECT_EQ(game.wait_exit(10s), 0) << c.argument;
    }
}

TEST(GameBinaryStartFailure, WithoutADisplayItAsksForAKeyAndEndsWithStatusOne)
{
    GameProcess game({}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(game.wait_exit(10s), 1);
    EXPECT_EQ(game.out(), "Press any key to exit\n");
    EXPECT_NE(game.err().find("Failed to initialize GLFW"), std::string::npos) << game.err();
}

} // namespace
