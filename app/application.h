#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/level.h"
#include "render/math.h"

struct GLFWwindow;

using ScreenList = std::vector<std::unique_ptr<Level>>;

// The one window, its GL context and the ordered list of screens. Screens run in list order; the
// current one is replaced by the next when it raises done.
class Application {
public:
    bool init(vec2 screen_size, bool fullscreen);
    void destroy();
    void update(float elapsed_ms);
    void draw();
    bool is_over() const;

    // Input from GLFW, forwarded to the current screen.
    void on_key(int key, int action, int mods);
    void on_mouse_move(double x, double y);
    void on_mouse_button(int button, int action);
    void on_scroll(GLFWwindow* window, vec2 offset);

    Level& current() { return *screens[current_screen]; }

    uint64_t current_screen = 0;
    ScreenList screens;
    GLFWwindow* window = nullptr;
    // The size the window was created with; the screens keep working in the logical size.
    vec2 actual_screen;
};

// The screen list that screens append their successors to.
extern ScreenList* screen_list;
// The run's score, carried from song to song.
extern int32_t score;

// The window the game asks GLFW for: a 3.3 core, forward-compatible context, not resizable. Tests and
// benchmarks ask for the same.
void set_game_window_hints();

// GLFW callbacks: fetch the Application from the window's user pointer and forward.
void glfw_error_callback(int error, const char* description);
void key_redirect(GLFWwindow* window, int key, int scancode, int action, int mods);
void cursor_pos_redirect(GLFWwindow* window, double x, double y);
void cursor_button_redirect(GLFWwindow* window, int button, int action, int mods);
void scroll_redirect(GLFWwindow* window, double xoffset, double yoffset);
