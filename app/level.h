#pragma once
#include <string>

#include "render/math.h"

struct GLFWwindow;

// A screen of the game: the main menu, song select, a song level, the end screen or the leaderboard.
// The shell calls these operations on the current screen only; a screen leaves by queuing its
// successors in the screen list and raising done.
class Level {
public:
    Level(float screen_width, float screen_height);
    virtual ~Level() = default;
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    virtual bool init() = 0;
    virtual void destroy();
    virtual bool update(float elapsed_ms);
    virtual void draw();
    virtual void on_scroll(GLFWwindow* window, vec2 offset);
    virtual void on_key(int key, int action, int mods);
    virtual void on_mouse_move(double x, double y);
    virtual void on_mouse_click(vec2 cursor);
    virtual std::string get_title();

    bool is_done() const { return done != 0; }

    int32_t done = 0;
    std::string title;
    float screen_width;
    float screen_height;
};
