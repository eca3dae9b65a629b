#pragma once
#include <array>
#include <cstddef>
#include <optional>

constexpr double song_clock_most_correction_ms = 2.0;
constexpr double song_clock_far_ms = 100.0;

// The song's time as the player hears it, in milliseconds. Every step of the rules moves it on by the
// step's time; when the audio layer can say where the music is heard (its playback position less the
// output's latency), the time also follows that. The reports come in the device's mixing periods: the
// position stands still for a period and then jumps a whole one, so a single report is anywhere up to a
// period behind. The clock therefore keeps the offset between the reports and the steps' own time over
// the last second, where the periods' phases average out, and goes where that offset puts the music.
// It never runs backwards and moves at most `song_clock_most_correction_ms` off the step's pace per step.
// A clock far behind the music (the steps dropped a stall) catches up at once; one far ahead (the music
// held up, or still in the output's buffer at the start) waits for it. A jump of the reports that large
// starts the averaging afresh.
class SongClock {
public:
    // The song time at the end of a step of `step_ms` from `song_ms`, given where the music is heard at
    // that moment when it is known.
    double advance(double song_ms, double step_ms, std::optional<double> heard_ms);
    // The music was stopped and started again (a pause) at other moments of the steps than the ones it
    // kept with: from now on it is heard `ms` further ahead of them than before. The offsets kept move with
    // it, so the clock goes there in a few steps rather than over the second the averaging takes.
    void music_moved(double ms);

private:
    static constexpr std::size_t averaged_steps = 64;
    void forget();
    void remember(double offset_ms);
    double average() const { return sum / static_cast<double>(count); }

    // The steps' time since the clock started, and how far the heard music was from it at each recent step.
    double paced_ms = 0.0;
    std::array<double, averaged_steps> offsets{};
    std::size_t count = 0;
    std::size_t next = 0;
    double sum = 0.0;
};
