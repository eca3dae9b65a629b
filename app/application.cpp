#include "app/application.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <utility>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "app/frame_cap.h"
#include "platform/pad/gamepad.h"
#include "render/driver_shader_cache.h"
#include "render/gl_errors.h"

void glfw_error_callback(int error, const char* description) { std::fprintf(stderr, "%d: %s", error, description); }

namespace {
Application& application_of(GLFWwindow* window) { return *static_cast<Application*>(glfwGetWindowUserPointer(window)); }
} // namespace

void key_redirect(GLFWwindow* window, int key, int, int action, int mods)
{
    application_of(window).on_key(key, action, mods);
}

void char_redirect(GLFWwindow* window, unsigned int codepoint) { application_of(window).on_text(codepoint); }

void cursor_pos_redirect(GLFWwindow* window, double x, double y) { application_of(window).on_mouse_move(x, y); }

void cursor_button_redirect(GLFWwindow* window, int button, int action, int)
{
    application_of(window).on_mouse_button(button, action);
}

void scroll_redirect(GLFWwindow* window, double xoffset, double yoffset)
{
    application_of(window).on_scroll(window, {static_cast<float>(xoffset), static_cast<float>(yoffset)});
}

void drop_redirect(GLFWwindow* window, int count, const char** paths)
{
    // GLFW's strings last only for the call.
    application_of(window).on_drop(std::vector<std::string>(paths, paths + count));
}

void set_game_window_hints()
{
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GL_FALSE);
    // The depth test is never on and nothing uses a stencil: a window without those buffers saves their
    // memory and the per-frame clear of them (a clear of a missing buffer does nothing).
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
}

bool Application::init(vec2 screen_size, bool fullscreen, const FirstScreen& first_screen)
{
    // Mesa's shader cache on a full disk kills the process at the first compile (SIGBUS): it is turned off
    // before anything reads the environment on another thread and before the context is made.
    turn_driver_shader_cache_off_without_room();
    // A pad is optional: without one (or without the subsystem) the game plays on the keyboard. It starts
    // before any other thread exists: SDL may start a D-Bus session daemon, which means a fork, and a
    // fork while another thread holds an allocator lock can leave the child stuck (seen under
    // AddressSanitizer).
    gamepad_start();
    // The pictures decode on a second thread while the window and its context are made.
    std::unique_ptr<PictureBatch> decoding = TextureCatalogue::decode_in_background();
    glfwSetErrorCallback(glfw_error_callback);
    if (glfwInit() == GLFW_FALSE) {
        std::fprintf(stderr, "Failed to initialize GLFW");
        gamepad_stop();
        return false;
    }

    set_game_window_hints();

    if (fullscreen) {
        // The 1600x900 scene is stretched over the monitor's whole framebuffer by the viewport.
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode != nullptr) {
            window = glfwCreateWindow(mode->width, mode->height, "Zyndra", monitor, nullptr);
            actual_screen = {static_cast<float>(mode->width), static_cast<float>(mode->height)};
        }
    } else {
        window = glfwCreateWindow(static_cast<int>(screen_size.x), static_cast<int>(screen_size.y), "Zyndra", nullptr,
                                  nullptr);
        actual_screen = screen_size;
    }
    if (window == nullptr) {
        gamepad_stop();
        return false;
    }

    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    logical_screen = screen_size;
    if (options != nullptr) {
        shown_fullscreen = fullscreen;
        shown_vsync = options->vsync;
        glfwSwapInterval(options->vsync ? 1 : 0);
    }
    glfwSetWindowUserPointer(window, this);

    glfwSetKeyCallback(window, key_redirect);
    glfwSetCharCallback(window, char_redirect);
    glfwSetCursorPosCallback(window, cursor_pos_redirect);
    glfwSetMouseButtonCallback(window, cursor_button_redirect);
    glfwSetScrollCallback(window, scroll_redirect);
    glfwSetDropCallback(window, drop_redirect);

    // Every picture of the game is read before any screen exists.
    catalogue = std::make_unique<TextureCatalogue>(std::move(decoding));
    batch = std::make_unique<SpriteBatch>();
    frame_fence = std::make_unique<FrameFence>();

    flow.clear();
    flow.queue(first_screen(flow, *catalogue));
    return current().init();
}

void Application::run(const std::function<void()>& after_each_frame)
{
    const FrameCap cap = FrameCap::from_environment();
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!is_over()) {
        glfwPollEvents();
        const auto now = clock::now();
        // The frame's whole time, which update turns into fixed steps of the rules.
        const auto elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
        const float elapsed_ms = static_cast<float>(elapsed_us) / 1000.0f;
        last = now;

        const size_t screen = flow.position();
        update(elapsed_ms);
        if (flow.position() != screen) {
            // Setting the new screen up (a song decodes its music) is not the screen's own time: its
            // clock starts now, after its first update, where a song starts its music.
            last = clock::now();
        }
        draw();
        after_each_frame();
        cap.wait_for_next_frame(now);
    }
}

Application::~Application() { release(); }

void Application::release()
{
    flow.clear();
    frame_time_text.reset();
    catalogue.reset();
    batch.reset();
    frame_fence.reset();
    if (window != nullptr) {
        glfwDestroyWindow(window);
        window = nullptr;
        gamepad_stop();
    }
}

void Application::destroy()
{
    if (flow.has_current()) {
        current().destroy();
    }
    release();
}

void Application::update(float elapsed_ms)
{
    last_frame_ms = elapsed_ms;
    steps.advance_frame(elapsed_ms);
    frame_wall = std::chrono::steady_clock::now();
    // A screen that finished in its own update last frame has been drawn once more; now it goes.
    if (current().is_done()) {
        hand_over();
    }
    // Input and steps in the order of their times: an event goes to the screen once the steps have
    // reached the moment it came, so a key held from one moment to another acts on the same steps
    // whatever the frame rate.
    int steps_run = 0;
    for (;;) {
        deliver_input_until(steps.steps());
        if (current().is_done()) {
            // Raised by input: the next screen starts in this same frame.
            hand_over();
            continue;
        }
        if (!steps.step_due()) {
            break;
        }
        if (steps_run == StepClock::most_steps_per_frame) {
            steps.drop_backlog();
            continue;
        }
        current().step_lag_ms = static_cast<float>(now_ms() - (steps.steps() + StepClock::step_ms));
        current().update(static_cast<float>(StepClock::step_ms));
        steps.step_done();
        ++steps_run;
        if (current().is_done()) {
            break; // drawn once more, replaced in the next frame
        }
    }
}

void Application::hand_over()
{
    if (flow.is_last()) {
        // Nothing is queued after the last screen: the game is over.
        std::exit(0);
    }
    current().destroy();
    // A finished screen is never called again, and input that came while it was current was its own.
    flow.advance();
    pending_input.clear();
    // What it freed (a song's decoded music above all) goes back to the system now, rather than
    // staying with the C library as spare room.
    malloc_trim(0);
    current().init();
    const std::string window_title = "Zyndra - " + current().get_title();
    glfwSetWindowTitle(window, window_title.c_str());
    // The new screen's time starts now, with its first update (where a song starts its music), however
    // long its setting up took.
    steps.restart();
    current().update(static_cast<float>(StepClock::step_ms));
    steps.step_done();
    frame_wall = std::chrono::steady_clock::now();
}

void Application::deliver_input_until(double time_ms)
{
    while (!pending_input.empty() && pending_input.front().at_ms <= time_ms && !current().is_done()) {
        const InputEvent event = pending_input.front();
        pending_input.pop_front();
        Level& screen = current();
        switch (event.kind) {
        case InputEvent::Kind::key:
            screen.on_timed_key(event.key, event.action, event.mods, static_cast<float>(time_ms - event.at_ms));
            break;
        case InputEvent::Kind::text: screen.on_text(event.codepoint); break;
        case InputEvent::Kind::cursor: screen.on_mouse_move(event.x, event.y); break;
        case InputEvent::Kind::click:
            screen.on_mouse_click({static_cast<float>(event.x), static_cast<float>(event.y)});
            break;
        case InputEvent::Kind::scroll: screen.on_scroll(window, event.offset); break;
        case InputEvent::Kind::drop: screen.on_drop(event.paths); break;
        }
    }
}

double Application::now_ms() const
{
    return steps.frame() +
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_wall).count();
}

void Application::queue_input(InputEvent event) { pending_input.push_back(event); }

void Application::follow_options()
{
    if (options == nullptr || window == nullptr) {
        return;
    }
    if (options->vsync != shown_vsync) {
        shown_vsync = options->vsync;
        glfwSwapInterval(shown_vsync ? 1 : 0);
    }
    if (options->fullscreen != shown_fullscreen) {
        shown_fullscreen = options->fullscreen;
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (shown_fullscreen && mode != nullptr) {
            glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
            actual_screen = {static_cast<float>(mode->width), static_cast<float>(mode->height)};
        } else {
            glfwSetWindowMonitor(window, nullptr, 0, 0, static_cast<int>(logical_screen.x),
                                 static_cast<int>(logical_screen.y), 0);
            actual_screen = logical_screen;
        }
        // A window that moved to or from a monitor may have its swap interval reset.
        glfwSwapInterval(shown_vsync ? 1 : 0);
    }
}

void Application::draw_frame_time()
{
    if (frame_time_text == nullptr) {
        frame_time_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
        frame_time_text->set_position({12.f, 30.f});
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(last_frame_ms));
    frame_time_text->set_color({1.f, 1.f, 0.4f});
    frame_time_text->draw_text(projection_2D(logical_screen.x, logical_screen.y), text);
}

void Application::draw()
{
    gl_flush_errors();
    follow_options();

    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glDepthRange(0.00001, 10.0);

    glClearColor(0.3f, 0.3f, 0.8f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    current().draw();
    if (options != nullptr && options->show_frame_time) {
        draw_frame_time();
    }
    batch->flush();

    // While the driver draws the frame, input is taken as it comes rather than at the next frame's poll,
    // so that a key is stamped with the time it arrived.
    frame_fence->submit();
    while (!frame_fence->drawn()) {
        glfwWaitEventsTimeout(0.0005);
    }

    glfwSwapBuffers(window);
}

bool Application::is_over() const { return glfwWindowShouldClose(window) != 0; }

void Application::queue_input_now(InputEvent event)
{
    event.at_ms = now_ms();
    queue_input(event);
}

void Application::on_key(int key, int action, int mods)
{
    queue_input_now({.kind = InputEvent::Kind::key, .key = key, .action = action, .mods = mods});
}

void Application::on_text(unsigned int codepoint)
{
    // Queued with the keys, so a screen sees the characters and the keys in the order they were typed.
    queue_input_now({.kind = InputEvent::Kind::text, .codepoint = codepoint});
}

vec2 Application::to_screen(double x, double y) const
{
    // The screens work in the logical size whatever the window's: fullscreen stretches it.
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) {
        return {static_cast<float>(x), static_cast<float>(y)};
    }
    return {static_cast<float>(x * logical_screen.x / w), static_cast<float>(y * logical_screen.y / h)};
}

void Application::on_mouse_move(double x, double y)
{
    const vec2 at = to_screen(x, y);
    queue_input_now({.kind = InputEvent::Kind::cursor, .x = at.x, .y = at.y});
}

void Application::on_mouse_button(int button, int action)
{
    // Only a left press is a click; releases and other buttons never reach a screen.
    if (button != GLFW_MOUSE_BUTTON_LEFT || action != GLFW_PRESS) {
        return;
    }
    std::printf("Clicking");
    InputEvent click{.kind = InputEvent::Kind::click};
    glfwGetCursorPos(window, &click.x, &click.y);
    const vec2 at = to_screen(click.x, click.y);
    click.x = at.x;
    click.y = at.y;
    queue_input_now(click);
}

void Application::on_scroll(GLFWwindow*, vec2 offset)
{
    queue_input_now({.kind = InputEvent::Kind::scroll, .offset = offset});
}

void Application::on_drop(std::vector<std::string> paths)
{
    queue_input_now({.kind = InputEvent::Kind::drop, .paths = std::move(paths)});
}
