/*
 * Turns a rate given as text into a frame period, then spends what is left of each period handling
 * window events. The text is parsed once, at construction; from then on a zero period alone means
 * there is no cap.
 */
#include "app/frame_cap.h"

#include <cstdio>
#include <cstdlib>

#include <GLFW/glfw3.h>

FrameCap FrameCap::from_environment()
{
    const char* text = std::getenv("ZYNDRA_MAX_FPS");
    return FrameCap(text != nullptr ? text : "");
}

FrameCap::FrameCap(const std::string& text)
{
    if (text.empty()) {
        return;
    }
    long fps = 0;
    // Four characters are enough for 1000 and keep the sum from overflowing; "0060" passes as 60.
    bool whole = text.size() <= 4;
    for (const char c : text) {
        whole = whole && c >= '0' && c <= '9';
        fps = whole ? fps * 10 + (c - '0') : fps;
    }
    if (!whole || fps < 1 || fps > 1000) {
        std::fprintf(stderr, "ZYNDRA_MAX_FPS: \"%s\" is not a frame rate from 1 to 1000; drawing is not capped\n",
                     text.c_str());
        return;
    }
    period = std::chrono::nanoseconds(1'000'000'000 / fps);
}

void FrameCap::wait_for_next_frame(std::chrono::steady_clock::time_point frame_start) const
{
    if (!is_on()) {
        return;
    }
    const auto deadline = frame_start + period;
    // The wait returns early on an event, so the time left is worked out again.
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        // Input callbacks run inside the wait, as the events come.
        glfwWaitEventsTimeout(std::chrono::duration<double>(deadline - now).count());
    }
}
