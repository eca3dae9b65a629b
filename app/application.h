#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "app/input_event.h"
#include "app/level.h"
#include "app/screen_flow.h"
#include "app/screen_size.h"
#include "app/step_clock.h"
#include "geometry/math.h"
#include "player_files/display_options.h"
#include "render/frame_fence.h"
#include "render/sprite_batch.h"
#include "render/text_renderer.h"
#include "render/texture_catalogue.h"

struct GLFWwindow;

// The one window, its GL context, the game's pictures and the flow of screens. Screens run in the order
// they were queued; the current one is replaced by the next when it raises done. The current screen is
// updated in fixed steps (see StepClock); input is stamped with its time as it reaches the game and handed
// to the screen between the steps, when they get to that time.
class Application {
public:
    // Builds the first screen once the window and the pictures are ready.
    using FirstScreen = std::function<std::unique_ptr<Level>(ScreenFlow& flow, TextureCatalogue& catalogue)>;

    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    bool init(vec2 screen_size, bool fullscreen, const FirstScreen& first_screen);
    // The frame loop, until the window is asked to close: the events, then update with the frame's time,
    // draw, `after_each_frame`, and a wait when the frame rate is capped (ZYNDRA_MAX_FPS).
    void run(const std::function<void()>& after_each_frame);
    void destroy();
    // One frame: a pending hand-over, then the steps the frame's time asks for, with the input that came
    // meanwhile in between.
    void update(float elapsed_ms);
    void draw();
    bool is_over() const;

    // Input from GLFW, stamped and queued for the current screen.
    void on_key(int key, int action, int mods);
    void on_text(unsigned int codepoint);
    void on_mouse_move(double x, double y);
    void on_mouse_button(int button, int action);
    void on_scroll(GLFWwindow* window, vec2 offset);
    void on_drop(std::vector<std::string> paths);
    // Queues an event stamped on the application's clock (what the callbacks do).
    void queue_input(InputEvent event);
    // The application's clock: milliseconds of frame time since the start, to now.
    double now_ms() const;

    Level& current() { return flow.current(); }

    ScreenFlow flow;
    // Made once the context exists; released, with every screen, before the window goes.
    std::unique_ptr<TextureCatalogue> catalogue;
    // What every screen's drawing goes into, drawn at the end of each frame.
    std::unique_ptr<SpriteBatch> batch;
    // Tells when the driver has drawn each frame; made with the context, released before it.
    std::unique_ptr<FrameFence> frame_fence;
    GLFWwindow* window = nullptr;
    // The size the window was created with; the screens keep working in the logical size.
    vec2 actual_screen;

    StepClock steps;
    // The player's options, followed from frame to frame: the window goes fullscreen or back, vsync on or
    // off, and the frame time is shown, when they change (null: the defaults, never changed).
    const DisplayOptions* options = nullptr;

private:
    // Everything that holds GL objects, then the window and its context.
    void release();
    // Destroys the finished screen and starts the next (ending the game when there is none).
    void hand_over();
    // Applies a change of the window mode or of vsync since the last frame.
    void follow_options();
    void draw_frame_time();
    // A window position in the screens' logical size.
    vec2 to_screen(double x, double y) const;
    // Queues an event that reached the game just now.
    void queue_input_now(InputEvent event);
    // Hands the queued input up to that time to the current screen, in order, until it raises done.
    void deliver_input_until(double time_ms);

    std::deque<InputEvent> pending_input;
    vec2 logical_screen = logical_screen_size;
    bool shown_fullscreen = false;
    bool shown_vsync = true;
    float last_frame_ms = 0.f;
    std::unique_ptr<TextRenderer> frame_time_text;
    // When the current frame's update began, for stamping input between frames.
    std::chrono::steady_clock::time_point frame_wall = std::chrono::steady_clock::now();
};

// The window the game asks GLFW for: a 3.3 core, forward-compatible context, not resizable. Tests and
// benchmarks ask for the same.
void set_game_window_hints();

// GLFW callbacks: fetch the Application from the window's user pointer and forward.
void glfw_error_callback(int error, const char* description);
void key_redirect(GLFWwindow* window, int key, int scancode, int action, int mods);
void char_redirect(GLFWwindow* window, unsigned int codepoint);
void cursor_pos_redirect(GLFWwindow* window, double x, double y);
void cursor_button_redirect(GLFWwindow* window, int button, int action, int mods);
void scroll_redirect(GLFWwindow* window, double xoffset, double yoffset);
void drop_redirect(GLFWwindow* window, int count, const char** paths);
