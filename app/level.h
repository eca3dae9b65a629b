#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/math.h"

struct GLFWwindow;

// A screen of the game: what the shell calls on the current screen, and nothing else. Each operation does
// nothing by default. A screen leaves by queuing its successors in the screen flow it was given and
// raising done; the shell then destroys it and starts the next queued screen.
class Level {
public:
    Level(float screen_width, float screen_height) : screen_width(screen_width), screen_height(screen_height) {}
    virtual ~Level() = default;
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // When the screen becomes current.
    virtual bool init() = 0;
    // When it has finished and another takes over, or at shutdown while it is current.
    virtual void destroy() {}
    virtual bool update(float /*elapsed_ms*/) { return true; }
    virtual void draw() {}
    virtual void on_scroll(GLFWwindow* /*window*/, vec2 /*offset*/) {}
    // Every key event: presses, repeats and releases.
    virtual void on_key(int /*key*/, int /*action*/, int /*mods*/) {}
    // A key event that reached the game `ms_before_now` before the screen's present (the end of its last
    // update), for screens that care when a key came: a song judges a press by it. Others take it as a
    // plain key event.
    virtual void on_timed_key(int key, int action, int mods, float /*ms_before_now*/) { on_key(key, action, mods); }
    // A character typed, as the keyboard's layout and its Shift make it (a Unicode code point). It comes
    // after the key event of the press that typed it.
    virtual void on_text(unsigned int /*codepoint*/) {}
    virtual void on_mouse_move(double /*x*/, double /*y*/) {}
    // A left press only, at the cursor's window position.
    virtual void on_mouse_click(vec2 /*cursor*/) {}
    // Files dropped on the window.
    virtual void on_drop(const std::vector<std::string>& /*paths*/) {}
    // What follows "Zyndra - " in the window's title while the screen is current.
    virtual std::string get_title() { return title; }

    bool is_done() const { return done != 0; }

    // 1 once the screen wants to hand over.
    int32_t done = 0;
    // How far the end of the step being updated lies behind the present, in milliseconds: a frame runs
    // its steps together at its end. A screen that compares its time with a clock outside the game (a
    // song with its music) takes it into account; the shell sets it before each update.
    float step_lag_ms = 0.f;
    std::string title;
    // The logical screen the screen draws in (1600 by 900), whatever the window's size.
    float screen_width;
    float screen_height;
};
