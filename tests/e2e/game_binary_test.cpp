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

// How many times the text occurs in the output (progress lines such as "Clicking" end without a newline).
int occurrences(const std::string& output, const std::string& text)
{
    int n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) {
        ++n;
    }
    return n;
}

// The three songs, top to bottom in song select and in the order a run plays them.
struct Song {
    const char* title;
    int box_y; // the centre of its box in song select, whose boxes are centred at x 1584 - 384
};
constexpr Song songs[] = {
    {"Zyndra - Blend S - Zyndra Sound Lab", 64},
    {"Zyndra - Marble Soda - Zyndra Sound Lab", 192},
    {"Zyndra - Pokemon Theme - Zyndra Sound Lab", 320},
};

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
        return x.wait_for_title(window, title, timeout);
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
        shot_when(window, [](const Screenshot& picture) { return label_pixels(picture, 850, is_green) > 50; });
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
    EXPECT_EQ(x.title(window), "Zyndra") << "the first menu leaves the window its own title";
    int clicks = 0;
    const auto click_at = [&](int px, int py) {
        x.move_pointer(window, px, py);
        x.click(1);
        ++clicks;
    };
    click_at(200, 200);
    // Each song starts, shows its title, and H ends it at once.
    for (const Song& song : songs) {
        ASSERT_TRUE(wait_for_title(window, song.title)) << "no " << song.title << "; now " << x.title(window) << "\n"
                                                        << game.err();
        const Screenshot shot = shot_when(window, [](const Screenshot& s) {
            return s.count(1300, 850, 1600, 895, is_white) > 20; // the score at the bottom right
        });
        EXPECT_GT(shot.count(1300, 850, 1600, 895, is_white), 20) << song.title;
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
    EXPECT_GT(run_score, 1) << "H ends each song with a bonus, so the new line ranks second";

    // The leaderboard shows three boxes down the right edge (the new line ranks second) and "Back"; its
    // title is the bare prefix too.
    const auto boxes_shown = [](const Screenshot& s) {
        int rows = 0;
        for (int y = 50; y < 300; y += 100) {
            rows += s.count(1584 - 170, y - 5, 1584, y + 5, [](const Rgb& p) { return p[0] + p[1] + p[2] > 0; }) > 0;
        }
        return rows;
    };
    // The name entry has the same title and a "Continue" where "Back" is: the leaderboard is the screen
    // with its heading at the top left.
    const auto heading_shown = [](const Screenshot& s) { return s.count(40, 5, 330, 60, is_white) > 100; };
    const Screenshot board =
        shot_when(window, [&](const Screenshot& s) { return heading_shown(s) && label_pixels(s, 850, is_white) > 50; });
    EXPECT_TRUE(heading_shown(board)) << "no leaderboard";
    EXPECT_EQ(boxes_shown(board), 3);
    EXPECT_EQ(x.title(window), "Zyndra - ");
    // Each box's label sits in its upper half: the best line is the longest, the new one shorter, the
    // lowest (" LOW||1") the shortest. A column counts with three white pixels or more: the stars of the
    // background are smaller.
    const auto label_columns = [](const Screenshot& s, int row) {
        int columns = 0;
        for (int column = 1150; column < 1600; ++column) {
            columns += s.count(column, row * 100 + 2, column + 1, row * 100 + 58, is_white) >= 3 ? 1 : 0;
        }
        return columns;
    };
    const int top = label_columns(board, 0), new_line = label_columns(board, 1), low = label_columns(board, 2);
    EXPECT_GT(new_line, 50) << "the second row has no label";
    EXPECT_GT(top, new_line);
    EXPECT_GT(new_line, low);

    // "Back" leads to a new main menu, where one click opens its screen (the run's menu is the one shown,
    // with nothing piled up behind it); back there, "Exit" ends the game.
    click_at(200, 850);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Main Menu")) << x.title(window);
    menu_shot(window);
    click_at(200, 400);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Song Select")) << "one click on Song Select: " << x.title(window);
    click_at(200, 850);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Main Menu")) << x.title(window);
    menu_shot(window);
    click_at(200, 850);
    EXPECT_EQ(game.wait_exit(10s), 0);
    const std::string out = game.out();
    EXPECT_EQ(out.rfind(texture_paths(), 0), 0u) << "the texture paths come first:\n" << out;
    EXPECT_EQ(occurrences(out, "FMOD loaded sounds and music"), 3) << out;
    EXPECT_EQ(occurrences(out, "Clicking"), clicks) << out;
    EXPECT_EQ(out.find("issues"), std::string::npos);

    // The second row is the new line exactly as the leaderboard draws it: a leaderboard holding only that
    // line shows the same label in its first row, 100 pixels higher.
    const std::filesystem::path alone_dir = folder.path() / "alone";
    std::filesystem::create_directory(alone_dir);
    link_game_files(alone_dir);
    std::ofstream(alone_dir / "leaderboard.txt") << line << "\n";
    GameProcess alone({}, {}, alone_dir.string());
    const Window alone_window = start(alone);
    ASSERT_NE(alone_window, 0u);
    menu_shot(alone_window);
    x.move_pointer(alone_window, 200, 600);
    x.click(1);
    ASSERT_TRUE(wait_for_title(alone_window, "Zyndra - ")) << x.title(alone_window);
    const Screenshot reference =
        shot_when(alone_window, [&](const Screenshot& s) { return heading_shown(s) && label_columns(s, 0) > 50; });
    int differing = 0, lit = 0;
    for (int y = 2; y < 58; ++y) {
        for (int column = 1150; column < 1600; ++column) {
            const bool here = is_white(board.at(column, 100 + y)), there = is_white(reference.at(column, y));
            differing += here != there ? 1 : 0;
            lit += here || there ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 200);
    EXPECT_LT(differing, lit / 10) << differing << " of " << lit << " label pixels differ";
    x.close_window(alone_window);
    EXPECT_EQ(alone.wait_exit(10s), 0);
}

TEST_F(GameBinaryTest, SongSelectPlaysEachSongFromItsBoxAndComesBackToANewSongSelect)
{
    ScratchDir folder;
    link_game_files(folder.path());
    GameProcess game({}, {}, folder.path().string());
    const Window window = start(game);
    ASSERT_NE(window, 0u);
    menu_shot(window);
    x.move_pointer(window, 200, 400);
    x.click(1);
    // The song boxes (768x128) stack from the top at the right edge, in the order of the songs. Each song
    // starts from its box, H ends it, its results follow, and after Enter a new song select (the title
    // changes back).
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Song Select")) << x.title(window);
    for (const Song& song : songs) {
        x.move_pointer(window, 1584 - 384, song.box_y);
        x.click(1);
        ASSERT_TRUE(wait_for_title(window, song.title)) << "now " << x.title(window) << "\n" << game.err();
        x.tap_key("h");
        ASSERT_TRUE(through_results_to_song_select(x, window)) << "after " << song.title << ": " << x.title(window);
    }
    x.move_pointer(window, 200, 850);
    x.click(1);
    ASSERT_TRUE(wait_for_title(window, "Zyndra - Main Menu")) << x.title(window);
    x.close_window(window);
    EXPECT_EQ(game.wait_exit(10s), 0);
    // The audio line ends without a newline, so it shows once the next line (or the exit) flushes it.
    EXPECT_EQ(occurrences(game.out(), "FMOD loaded sounds and music"), 3) << game.out();
    EXPECT_EQ(occurrences(game.out(), "Clicking"), 5) << "the menu, three boxes and Back";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "leaderboard.txt")) << "single songs save nothing";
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
