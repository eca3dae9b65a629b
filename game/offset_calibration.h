#pragma once
#include <optional>
#include <vector>

// Finds the player's audio offset from taps along a steady beat: each tap's distance from the nearest
// beat (positive: after it), then the median of the taps once those far from the first median (more than
// `outlier_ms`, a tap missed or doubled) are dropped. A player who hears the music late taps late: the
// offset comes out positive, as the settings file means it.
class OffsetCalibration {
public:
    static constexpr int taps_needed = 16;
    static constexpr double outlier_ms = 80.0;

    explicit OffsetCalibration(double beat_period_ms) : period(beat_period_ms) {}

    // A tap at that time of the beat track (beats at 0, period, 2 period, ...).
    void tap(double at_ms);
    int taps() const { return static_cast<int>(errors.size()); }
    bool done() const { return taps() >= taps_needed; }
    // The offset in whole ms, clamped to what the settings allow; none before enough taps, or when too
    // many taps are outliers to trust the rest (fewer than half kept).
    std::optional<int> offset_ms() const;

private:
    double period;
    std::vector<double> errors;
};
