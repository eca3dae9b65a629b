#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "app/application.h"
#include "game/song_table.h"
#include "screens/main_menu.h"
#include "support/std_capture.h"
#include "support/x_display.h"

namespace {

using Log = std::vector<std::string>;

// A screen that writes every call it receives into a shared log.
class ProbeScreen : public Level {
public:
    ProbeScreen(std::string name, Log& log, std::string screen_title = "")
        : Level(1600.f, 900.f), name(std::move(name)), log(log)
    {
        title = std::move(screen_title);
    }
    bool init() override { return note("init"); }
    void destroy() override { note("destroy"); }
    bool update(float elapsed_ms) override
    {
        note("update " + std::to_string(static_cast<int>(elapsed_ms)));
        if (done_in_update) {
            done = 1;
        }
        return true;
    }
    void draw() override { note("draw"); }
    void on_key(int key, int action, int mods) override
    {
        note("key " + std::to_string(key) + " " + std::to_string(action) + " " + std::to_string(mods));
        if (done_on_key) {
            done = 1;
        }
    }
    void on_mouse_move(double x, double y) override
    {
        note("move " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }
    void on_mouse_click(vec2 cursor) override
    {
        note("click " + std::to_string(static_cast<int>(cursor.x)) + " " + std::to_string(static_cast<int>(cursor.y)));
    }
    void on_scroll(GLFWwindow*, vec2 offset) override
    {
        note("scroll " + std::to_string(static_cast<int>(offset.x)) + " " + std::to_string(static_cast<int>(offset.y)));
    }

    bool done_on_key = false;
    bool done_in_update = false;

private:
    bool note(const std::string& what)
    {
        log.push_back(name + " " + what);
        return true;
    }
    std::string name;
    Log& log;
};

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::current_path(ZYNDRA_RUN_DIR);
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(app.init({1600.f, 900.f}, false, [this](ScreenFlow& flow, TextureCatalogue& catalogue) {
            return std::make_unique<MainMenu>(
                GameContext{flow, catalogue, run, settings, built_in_songs(), {1600.f, 900.f}});
        }));
    }
    void TearDown() override
    {
        if (app.window != nullptr) {
            app.destroy();
        }
        glfwTerminate();
    }

    ProbeScreen& queue(std::string name, std::string title = "")
    {
        app.flow.queue(std::make_unique<ProbeScreen>(std::move(name), log, std::move(title)));
        return static_cast<ProbeScreen&>(*app.flow.at(app.flow.size() - 1));
    }

    // One pass of the game's frame loop.
    void frame(float elapsed_ms = 16.f)
    {
        glfwPollEvents();
        app.update(elapsed_ms);
        app.draw();
    }

    // Polls events until the log has grown by one entry (X events arrive asynchronously).
    bool poll_until_logged(size_t count = 1)
    {
        const size_t start = log.size();
        for (int i = 0; i < 200 && log.size() < start + count; ++i) {
            glfwPollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return log.size() >= start + count;
    }

    // Leaves the main menu for the screens queued after it, and lets the window's first events
    // (the pointer entering it) pass.
    void leave_menu(float elapsed_ms = 16.f)
    {
        app.current().done = 1;
        app.update(elapsed_ms);
        for (int i = 0; i < 10; ++i) {
            glfwPollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::erase_if(log, [](const std::string& entry) { return entry.find(" move ") != std::string::npos; });
    }

    std::string window_title()
    {
        glfwPollEvents();
        const auto window = x.find_window("Zyndra", getpid());
        return window ? x.title(*window) : "(no window)";
    }

    ::Run run;
    PlaySettings settings;
    Application app;
    Log log;
    XDisplay x;
};

TEST_F(ApplicationTest, StartsOnTheMainMenuInA1600By900Window)
{
    ASSERT_EQ(app.flow.size(), 1u);
    const auto* menu = dynamic_cast<MainMenu*>(app.flow.at(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(&menu->context.flow, &app.flow) << "the menu queues its successors in the application's flow";
    EXPECT_EQ(run.score, 0);
    EXPECT_EQ(window_title(), "Zyndra") << "the menu's own title is not shown at start";
    int w = 0, h = 0;
    glfwGetWindowSize(app.window, &w, &h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 900);
    EXPECT_EQ(glfwGetWindowAttrib(app.window, GLFW_RESIZABLE), GLFW_FALSE);
    EXPECT_GE(glfwGetWindowAttrib(app.window, GLFW_CONTEXT_VERSION_MAJOR), 3);
    EXPECT_EQ(glfwGetWindowAttrib(app.window, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    frame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ApplicationTest, HandOverInitialisesTheNextScreenAndRetitlesTheWindow)
{
    ProbeScreen& select = queue("select", "Song Select");
    ProbeScreen& untitled = queue("untitled");
    queue("after");

    leave_menu(7.f);
    EXPECT_EQ(app.flow.position(), 1u);
    EXPECT_EQ(&app.current(), &select);
    EXPECT_EQ(log, (Log{"select init", "select update 7"})) << "the new screen gets the whole frame's time";
    EXPECT_EQ(window_title(), "Zyndra - Song Select");

    log.clear();
    app.update(16.f);
    EXPECT_EQ(log, (Log{"select update 16"})) << "no hand-over without done";

    log.clear();
    select.done = 1;
    app.update(3.f);
    EXPECT_EQ(log, (Log{"select destroy", "untitled init", "untitled update 3"}));
    EXPECT_EQ(window_title(), "Zyndra - ");
    EXPECT_EQ(&app.current(), &untitled);
}

TEST_F(ApplicationTest, ScreenThatFinishesInItsUpdateIsDrawnOnceMore)
{
    ProbeScreen& first = queue("first");
    queue("second");
    leave_menu();
    log.clear();

    first.done_in_update = true;
    frame();
    frame();
    EXPECT_EQ(log, (Log{"first update 16", "first draw", "first destroy", "second init", "second update 16",
                        "second draw"}));
}

TEST_F(ApplicationTest, LastScreenFinishingEndsTheProcessWithoutDestroyingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The last screen: neither its update nor its destroy may run.
            struct Last : Level {
                Last() : Level(1600.f, 900.f) {}
                bool init() override { return true; }
                void destroy() override { std::_Exit(3); }
                bool update(float) override
                {
                    if (done != 0) {
                        std::_Exit(4);
                    }
                    return true;
                }
            };
            app.flow.queue(std::make_unique<Last>());
            leave_menu();
            app.current().done = 1;
            app.update(16.f);
            std::_Exit(5);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, InputReachesTheCurrentScreen)
{
    queue("probe");
    leave_menu();
    const auto window = x.wait_for_window("Zyndra", getpid(), std::chrono::seconds(5));
    ASSERT_TRUE(window);
    log.clear();

    x.move_pointer(*window, 300, 400);
    ASSERT_TRUE(poll_until_logged());
    EXPECT_EQ(log.back(), "probe move 300 400");

    x.key("j", true);
    ASSERT_TRUE(poll_until_logged());
    EXPECT_EQ(log.back(), "probe key " + std::to_string(GLFW_KEY_J) + " 1 0");
    x.key("j", false);
    ASSERT_TRUE(poll_until_logged());
    EXPECT_EQ(log.back(), "probe key " + std::to_string(GLFW_KEY_J) + " 0 0");

    // Right and middle buttons and every release are dropped; a left press is a click.
    StdCapture out(STDOUT_FILENO);
    log.clear();
    x.click(3);
    x.click(2);
    x.press_button(1);
    ASSERT_TRUE(poll_until_logged());
    x.release_button(1);
    x.click(4); // wheel up
    ASSERT_TRUE(poll_until_logged());
    EXPECT_EQ(out.finish(), "Clicking");
    EXPECT_EQ(log, (Log{"probe click 300 400", "probe scroll 0 1"}));
}

TEST_F(ApplicationTest, ScreenThatFinishesInAnInputCallbackIsReplacedInTheSameFrame)
{
    ProbeScreen& menu_like = queue("menu");
    queue("next");
    leave_menu();
    const auto window = x.wait_for_window("Zyndra", getpid(), std::chrono::seconds(5));
    ASSERT_TRUE(window);
    x.move_pointer(*window, 100, 100);
    ASSERT_TRUE(poll_until_logged());
    log.clear();

    menu_like.done_on_key = true;
    x.key("space", true);
    // The frame loop: the key arrives inside the poll, and the same frame updates and draws the new screen.
    for (int i = 0; i < 200 && log.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame();
        if (!log.empty() && log.front().rfind("menu key", 0) != 0) {
            log.clear(); // a frame that ran before the key arrived
        }
    }
    ASSERT_FALSE(log.empty());
    const Log expected{"menu key " + std::to_string(GLFW_KEY_SPACE) + " 1 0", "menu destroy", "next init",
                       "next update 16", "next draw"};
    EXPECT_EQ(Log(log.begin(), log.begin() + std::min(log.size(), expected.size())), expected);
    x.key("space", false);
}

} // namespace
