// The game under a rasterizer thread that is late to wake the waiters of every fence it marks done (see
// support/late_driver_wakeups.c), with glibc filling what is freed with a pattern: a fence the game lets
// the driver free while that thread still holds it damages the heap, and here the thread then spins on
// the freed lock and the frames stop for good. The menus and a song started and left with H, with one
// rasterizer thread and with two.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/x_display.h"

using namespace std::chrono_literals;

class LateDriverTest : public testing::TestWithParam<const char*> {
protected:
    // Whether the main menu's Song Select label shows in white within a few seconds.
    bool menu_drawn(Window window)
    {
        const auto white = [](const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
        for (int i = 0; i < 100; ++i) {
            if (x.capture(window).count(40, 400 - 48, 360, 400, white) > 50) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    XDisplay x;
};

TEST_P(LateDriverTest, TheFramesGoOnThroughMenusAndASong)
{
    ScratchDir folder;
    link_game_files(folder.path());
    GameProcess game({}, {}, folder.path().string(),
                     {std::string("LD_PRELOAD=") + ZYNDRA_LATE_DRIVER_WAKEUPS, "MALLOC_PERTURB_=165",
                      std::string("LP_NUM_THREADS=") + GetParam()});
    const auto window = x.wait_for_window("Zyndra", game.pid(), 20s);
    ASSERT_TRUE(window) << game.err();
    ASSERT_TRUE(menu_drawn(*window)) << game.err();
    x.move_pointer(*window, 200, 400);
    x.click(1);
    ASSERT_TRUE(x.wait_for_title(*window, "Zyndra - Song Select", 20s)) << x.title(*window) << game.err();
    x.move_pointer(*window, 1584 - 384, 64);
    x.click(1);
    ASSERT_TRUE(x.wait_for_title(*window, "Zyndra - Blend S - Zyndra Sound Lab", 30s))
        << x.title(*window) << game.err();
    x.tap_key("h");
    ASSERT_TRUE(through_results_to_song_select(x, *window)) << x.title(*window) << game.err();
    x.close_window(*window);
    EXPECT_EQ(game.wait_exit(30s), 0) << game.err();
}

INSTANTIATE_TEST_SUITE_P(RasterizerThreads, LateDriverTest, testing::Values("1", "2"));
