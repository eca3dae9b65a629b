#pragma once
#include <algorithm>

// The game's rules run in steps of 1000/60 ms whatever the drawing rate, so the game plays the same on
// a 30, 60, 144 or 240 Hz display or unpaced. The clock counts the frames' time and how far the steps
// have got; a frame runs as many steps as its time asks for, at most `most_steps_per_frame` (after a
// longer stall the rest is not simulated, so the game never falls further behind).
class StepClock {
public:
    static constexpr double step_ms = 1000.0 / 60.0;
    static constexpr int most_steps_per_frame = 12;

    // A frame's elapsed time.
    void advance_frame(double elapsed_ms) { frame_ms += elapsed_ms; }
    // Whether the steps are a whole step behind the frame (a frame time that is a whole number of steps
    // but for rounding counts as that many).
    bool step_due() const { return step_end_ms + step_ms <= frame_ms + rounding_ms; }
    void step_done() { step_end_ms += step_ms; }
    // After a stall: the time not simulated yet is dropped.
    void drop_backlog() { step_end_ms = std::max(step_end_ms, frame_ms); }
    // A new screen starts in this frame: its first step is the frame's own.
    void restart() { step_end_ms = frame_ms - step_ms; }

    // Milliseconds since the start: the frames' time, and the time the steps have reached.
    double frame() const { return frame_ms; }
    double steps() const { return step_end_ms; }

private:
    static constexpr double rounding_ms = 1e-3;
    double frame_ms = 0.0;
    double step_end_ms = 0.0;
};
