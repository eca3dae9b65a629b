#pragma once
#include <chrono>
#include <string>

// An upper bound on the drawing rate, from ZYNDRA_MAX_FPS=N (1 to 1000 frames per second): for tests that
// measure the game at a given rate, and for players who want a cooler machine. Between frames the game
// waits for input rather than sleeping, so a key is taken the moment it arrives.
class FrameCap {
public:
    // The cap ZYNDRA_MAX_FPS asks for; none when it is unset. A value that is not a whole number from 1 to
    // 1000 is reported on standard error and ignored.
    static FrameCap from_environment();
    // `text` as ZYNDRA_MAX_FPS would hold it; empty: no cap.
    explicit FrameCap(const std::string& text = {});

    bool is_on() const { return period.count() > 0; }
    std::chrono::nanoseconds frame_period() const { return period; }
    // Handles input events until a frame period has passed since `frame_start` (at once when there is no
    // cap, or the frame took longer).
    void wait_for_next_frame(std::chrono::steady_clock::time_point frame_start) const;

private:
    std::chrono::nanoseconds period{0};
};
