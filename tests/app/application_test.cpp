#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "app/application.h"
#include "rules/song_table.h"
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
        ++updates;
        if (log_updates) {
            note("update " + std::to_string(static_cast<int>(elapsed_ms)));
        }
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
    void on_timed_key(int key, int action, int mods, float ms_before_now) override
    {
        if (log_key_times) {
            note("key " + std::to_string(key) + " after update " + std::to_string(updates) + ", " +
                 std::to_string(static_cast<int>(std::lround(ms_before_now * 10.f))) + " tenths of a ms before");
            return;
        }
        Level::on_timed_key(key, action, mods, ms_before_now);
    }
    void on_text(unsigned int codepoint) override
    {
        if (log_text) {
            note("text " + std::to_string(codepoint));
        }
    }
    void on_mouse_move(double x, double y) override
    {
        if (log_moves) {
            note("move " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
        }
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
    bool log_updates = true;
    bool log_key_times = false;
    // The pointer entering the window moves it; only the input test cares.
    bool log_moves = false;
    // A key that types comes with its character; only the typing test cares.
    bool log_text = false;
    int updates = 0;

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

    // One pass of the game's frame loop; by default a frame of one step.
    void frame(float elapsed_ms = step)
    {
        glfwPollEvents();
        app.update(elapsed_ms);
        app.draw();
    }

    // Polls events and runs frames until the log has grown by one entry (X events arrive
    // asynchronously, and reach the screen when the steps get to their time).
    bool poll_until_logged(size_t count = 1)
    {
        const size_t start = log.size();
        for (int i = 0; i < 200 && log.size() < start + count; ++i) {
            glfwPollEvents();
            app.update(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return log.size() >= start + count;
    }

    // Leaves the main menu for the screens queued after it, and lets the window's first events
    // (the pointer entering it) pass.
    void leave_menu(float elapsed_ms = step)
    {
        app.current().done = 1;
        app.update(elapsed_ms);
        for (int i = 0; i < 10; ++i) {
            glfwPollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::erase_if(log, [](const std::string& entry) { return entry.find(" move ") != std::string::npos; });
    }

    static constexpr float step = static_cast<float>(StepClock::step_ms);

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
    EXPECT_EQ(log, (Log{"select init", "select update 16"})) << "a new screen's first step runs in its first frame";
    EXPECT_EQ(window_title(), "Zyndra - Song Select");

    log.clear();
    app.update(step);
    EXPECT_EQ(log, (Log{"select update 16"})) << "no hand-over without done";

    log.clear();
    select.done = 1;
    app.update(3.f);
    EXPECT_EQ(log, (Log{"select destroy", "untitled init", "untitled update 16"}));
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
    EXPECT_EQ(
        log, (Log{"first update 16", "first draw", "first destroy", "second init", "second update 16", "second draw"}));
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
    ProbeScreen& probe = queue("probe");
    probe.log_updates = false;
    probe.log_moves = true;
    leave_menu();
    const auto window = x.wait_for_window("Zyndra", getpid(), std::chrono::seconds(5));
    ASSERT_TRUE(window);
    // The pointer entering the window, if it does, reaches the probe a few frames on.
    for (int i = 0; i < 10; ++i) {
        glfwPollEvents();
        app.update(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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

TEST_F(ApplicationTest, TypedCharactersReachTheCurrentScreenAfterTheirKeys)
{
    ProbeScreen& probe = queue("probe");
    probe.log_updates = false;
    probe.log_text = true;
    leave_menu();
    const auto window = x.wait_for_window("Zyndra", getpid(), std::chrono::seconds(5));
    ASSERT_TRUE(window);
    log.clear();

    // Shift makes the character, not the key: Shift+A types "A", then B alone types "b".
    x.key("Shift_L", true);
    x.tap_key("a");
    x.key("Shift_L", false);
    x.tap_key("b");
    // Shift, A and B each pressed and released, and two characters.
    ASSERT_TRUE(poll_until_logged(8));
    const std::string a_press = "probe key " + std::to_string(GLFW_KEY_A) + " 1 " + std::to_string(GLFW_MOD_SHIFT);
    const std::string b_press = "probe key " + std::to_string(GLFW_KEY_B) + " 1 0";
    Log seen;
    std::copy_if(log.begin(), log.end(), std::back_inserter(seen), [&](const std::string& entry) {
        return entry == a_press || entry == b_press || entry.starts_with("probe text ");
    });
    EXPECT_EQ(seen, (Log{a_press, "probe text 65", b_press, "probe text 98"}));
}

TEST_F(ApplicationTest, ScreenThatFinishesInAnInputCallbackIsReplacedInTheSameFrame)
{
    ProbeScreen& menu_like = queue("menu");
    menu_like.log_updates = false;
    menu_like.log_moves = true;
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
        // (the pointer's own move may still be on its way)
        std::erase_if(log, [](const std::string& entry) { return entry.find(" move ") != std::string::npos; });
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

TEST_F(ApplicationTest, ScreensStepSixtyTimesASecondWhateverTheFrameRate)
{
    struct Case {
        const char* rate;
        std::function<float(int)> frame_ms; // the n-th frame's time
    };
    const Case cases[] = {
        {"30 Hz", [](int) { return 1000.f / 30.f; }},
        {"60 Hz", [](int) { return 1000.f / 60.f; }},
        {"144 Hz", [](int) { return 1000.f / 144.f; }},
        {"240 Hz", [](int) { return 1000.f / 240.f; }},
        {"unpaced", [](int n) { return 3.f + static_cast<float>((n * 7919) % 23); }},
    };
    for (const Case& c : cases) {
        ProbeScreen& probe = queue(c.rate);
        probe.log_updates = false;
        app.current().done = 1;
        app.update(0.f);
        ASSERT_EQ(&app.current(), &probe);
        const int first = probe.updates; // its first step, run when it started
        double time = 0.0;
        int frames = 0;
        int most_in_a_frame = 0;
        while (time < 2000.0) {
            const int before = probe.updates;
            const float ms = c.frame_ms(frames++);
            app.update(ms);
            time += ms;
            most_in_a_frame = std::max(most_in_a_frame, probe.updates - before);
        }
        EXPECT_NEAR(probe.updates - first, static_cast<int>(time / step), 1) << c.rate << ": 60 steps a second";
        float longest_frame = 0.f;
        for (int n = 0; n < frames; ++n) {
            longest_frame = std::max(longest_frame, c.frame_ms(n));
        }
        EXPECT_LE(most_in_a_frame, static_cast<int>(std::ceil(longest_frame / step))) << c.rate;

        // A long stall runs a few steps at most, and the game goes on from there at its pace.
        const int before_stall = probe.updates;
        app.update(5000.f);
        EXPECT_EQ(probe.updates - before_stall, StepClock::most_steps_per_frame) << c.rate;
        const int after_stall = probe.updates;
        for (int i = 0; i < 60; ++i) {
            app.update(step);
        }
        EXPECT_EQ(probe.updates - after_stall, 60) << c.rate;
    }
}

TEST_F(ApplicationTest, InputReachesTheScreenBetweenTheStepsAtItsTime)
{
    ProbeScreen& probe = queue("probe");
    probe.log_updates = false;
    probe.log_key_times = true;
    leave_menu(0.f);
    log.clear();
    // The probe's first step ended at `start`; frames of 50 ms each run three steps. A key that came
    // 20 ms after the start is handed over after the second step (which ends at 33.3 ms), 13.3 ms after it
    // came; one at 60 ms after the fourth (66.7 ms), 6.7 ms after.
    const double start = app.steps.steps();
    for (const double at : {20.0, 60.0}) {
        InputEvent key;
        key.key = GLFW_KEY_J;
        key.action = GLFW_PRESS;
        key.at_ms = start + at;
        app.queue_input(key);
    }
    app.update(50.f + step);
    app.update(50.f);
    EXPECT_EQ(log, (Log{"probe key " + std::to_string(GLFW_KEY_J) + " after update 3, 133 tenths of a ms before",
                        "probe key " + std::to_string(GLFW_KEY_J) + " after update 5, 67 tenths of a ms before"}));
}

TEST_F(ApplicationTest, TheWindowFollowsTheDisplayOptionsWithoutARestart)
{
    app.options = &settings.options.display;
    ProbeScreen& probe = queue("probe");
    probe.log_moves = true;
    probe.log_updates = false;
    leave_menu();
    const auto window_size = [&] {
        for (int i = 0; i < 10; ++i) {
            glfwPollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::pair<int, int> size;
        glfwGetFramebufferSize(app.window, &size.first, &size.second);
        return size;
    };
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    ASSERT_NE(monitor, nullptr);
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);

    // Fullscreen on the primary monitor: its whole size, and a cursor there lands on the screens' 1600 by
    // 900 as it does in the window.
    settings.options.display.fullscreen = true;
    frame();
    EXPECT_EQ(glfwGetWindowMonitor(app.window), monitor);
    EXPECT_EQ(window_size(), std::make_pair(mode->width, mode->height));
    GLint viewport[4] = {};
    frame();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], mode->width) << "drawn over the whole monitor";
    EXPECT_EQ(viewport[3], mode->height);
    // (An event is handed over once the steps reach its time, on the clock of real time: the test's
    // frames of one step each take a while to get there.)
    const auto moved_to_800_225 = [&] {
        for (int i = 0; i < 200 && std::count(log.begin(), log.end(), "probe move 800 225") == 0; ++i) {
            frame();
        }
        return std::count(log.begin(), log.end(), "probe move 800 225") > 0;
    };
    log.clear();
    app.on_mouse_move(mode->width / 2.0, mode->height / 4.0);
    frame();
    EXPECT_TRUE(moved_to_800_225()) << ::testing::PrintToString(log);

    // And back to the 1600 by 900 window.
    settings.options.display.fullscreen = false;
    frame();
    EXPECT_EQ(glfwGetWindowMonitor(app.window), nullptr);
    EXPECT_EQ(window_size(), std::make_pair(1600, 900));
    frame();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1600);
    log.clear();
    app.on_mouse_move(800.0, 225.0);
    frame();
    EXPECT_TRUE(moved_to_800_225()) << ::testing::PrintToString(log);

    // The frame time, at the top left over whatever the screen drew, when asked for.
    const auto yellow_at_top_left = [&] {
        frame();
        frame();
        const auto shown = x.find_window("Zyndra", getpid());
        if (!shown) {
            return -1;
        }
        return x.capture(*shown).count(0, 0, 160, 40,
                                       [](const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] < 150; });
    };
    ASSERT_EQ(yellow_at_top_left(), 0);
    settings.options.display.show_frame_time = true;
    EXPECT_GT(yellow_at_top_left(), 20);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
