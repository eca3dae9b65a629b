#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "geometry/math.h"
#include "rules/play_record.h"

// A bar under the ship that shows how early or late the hits come, for a player finding their own timing:
// the bad, good and perfect windows around a marked centre, early to the left and late to the right, a
// thin tick at each hit's error that fades over a few seconds of the song's steps, and a marker at the mean
// error of the last hits, which leans the way a player's presses run.
class HitErrorMeter {
public:
    struct Tick {
        float error_ms = 0.f;
        Grade grade = Grade::perfect;
        float age_ms = 0.f;
    };
    static constexpr float tick_life_ms = 3000.f;
    // How many of the latest hits the marker averages.
    static constexpr size_t averaged_hits = 20;
    // From the centre to either end of the bar, where the bad window ends.
    static constexpr float half_width = 150.f;
    // How far below the ship's centre the bar runs: under the rings, above the HUD's line.
    static constexpr float below_ship = 145.f;

    // The windows of the song's judgements, in ms either side of a beat.
    HitErrorMeter(int32_t perfect_window, int32_t good_window, int32_t bad_window)
        : perfect_window(perfect_window), good_window(good_window), bad_window(bad_window)
    {
    }

    // A judged press, `error_ms` after its beat (negative: early).
    void hit(float error_ms, Grade grade);
    // The song's steps moving on: the ticks fade, and go once faded.
    void advance(float ms);

    const std::vector<Tick>& ticks() const { return shown; }
    // The mean error of the latest hits; none before the first.
    std::optional<float> average_error() const;
    // How far right of the bar's centre an error stands (left when negative), kept within the bar.
    float offset_of(float error_ms) const;
    // The bar's centre under a ship at `ship`.
    static vec2 centre_under(vec2 ship) { return {ship.x, ship.y + below_ship}; }

    // The bar centred on `centre`, with the ticks and the marker over it.
    void draw(const mat3& projection, vec2 centre) const;

private:
    int32_t perfect_window;
    int32_t good_window;
    int32_t bad_window;
    std::vector<Tick> shown;
    std::deque<float> latest_errors;
};
