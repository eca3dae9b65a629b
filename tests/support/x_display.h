#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/gl_test.h"

// An X window id (Xlib stays out of the header: its macros clash with the test framework).
using Window = unsigned long;
struct _XDisplay;

// A picture read back from the X server.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // How many pixels of the rectangle satisfy a test.
    template <typename Test> int count(int x0, int y0, int x1, int y1, Test test) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += test(at(x, y)) ? 1 : 0;
            }
        }
        return n;
    }
};

// Drives windows from outside the way a player does: real pointer and key events through the XTest
// extension, window titles and screenshots from the server. Needs $DISPLAY (./test.sh runs Xvfb).
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // The first mapped top-level window whose title starts with the prefix (and, when given, that
    // belongs to the process).
    std::optional<Window> find_window(const std::string& title_prefix, int pid = 0);
    std::optional<Window> wait_for_window(const std::string& title_prefix, int pid, std::chrono::milliseconds timeout);
    std::string title(Window window);
    // Waits until the window's title is exactly this.
    bool wait_for_title(Window window, const std::string& title, std::chrono::milliseconds timeout);
    // Size of the screen in pixels.
    std::pair<int, int> screen_size();
    // Size of the window in pixels.
    std::pair<int, int> size(Window window);

    void move_pointer(Window window, int x, int y);
    void press_button(unsigned int button);
    void release_button(unsigned int button);
    void click(unsigned int button);
    void key(const char* key_name, bool press);
    void tap_key(const char* key_name);
    // Drags files from another client and drops them at a point of the window, as a file manager does
    // (the XDND protocol, offering them as text/uri-list). False when the window does not take them or
    // does not say it is finished within the timeout.
    bool drop_files(Window window, int x, int y, const std::vector<std::string>& paths,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Asks the window to close, as a window manager's close button does.
    void close_window(Window window);
    Screenshot capture(Window window);

    void sync();

private:
    _XDisplay* display = nullptr;
};

// In the game's window: waits for the first main menu to draw its labels (it keeps the bare title), then
// clicks Song Select; true once song select's title shows.
bool open_song_select(XDisplay& x, Window window);
// On song select, with the cursor moved aside, walks down to the first row of the library, below the three
// built-in songs.
void select_first_library_row(XDisplay& x, Window window);
// From the results screen a song of song select ends on (once it shows) back to song select, with Enter.
bool through_results_to_song_select(XDisplay& x, Window window);
