/*
 * Keeps two records of each judged hit: a tick that ages and is dropped, and an error in a short
 * queue that feeds the mean. Hits fill both, advance ages only the ticks, and draw reads them
 * without changing either. Bands, ticks and marker all get their x from the same error-to-offset
 * mapping, so they line up.
 */
#include "game/hit_error_meter.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "game/judgement_colours.h"
#include "render/sprite_batch.h"

namespace {
constexpr float band_height = 8.f;
// The bands are dim, so the ticks over them stand out.
constexpr float band_alpha = 0.45f;
constexpr float centre_height = 22.f;
constexpr float tick_width = 2.f;
constexpr float tick_height = 16.f;
constexpr float marker_size = 6.f;
// The marker stands just above the ticks.
constexpr float marker_gap = 2.f;
const vec3 white{1.f, 1.f, 1.f};
} // namespace

void HitErrorMeter::hit(float error_ms, Grade grade)
{
    shown.push_back({error_ms, grade, 0.f});
    latest_errors.push_back(error_ms);
    // One hit is added per call, so dropping one from the front is enough to hold the limit.
    if (latest_errors.size() > averaged_hits) {
        latest_errors.pop_front();
    }
}

void HitErrorMeter::advance(float ms)
{
    // Only the ticks age; the averaged errors stay, so the marker remains after the last tick has
    // gone.
    for (Tick& tick : shown) {
        tick.age_ms += ms;
    }
    std::erase_if(shown, [](const Tick& tick) { return tick.age_ms >= tick_life_ms; });
}

std::optional<float> HitErrorMeter::average_error() const
{
    // Returning early also avoids dividing by zero.
    if (latest_errors.empty()) {
        return std::nullopt;
    }
    return std::accumulate(latest_errors.begin(), latest_errors.end(), 0.f) / static_cast<float>(latest_errors.size());
}

float HitErrorMeter::offset_of(float error_ms) const
{
    const auto edge = static_cast<float>(bad_window);
    // With a bad window of 100 ms, an error of 50 lands 75 right of centre and one of 130 stops at
    // the edge, 150. The window must be above zero, since it is both the clamp's bound and the
    // divisor.
    return std::clamp(error_ms, -edge, edge) / edge * half_width;
}

void HitErrorMeter::draw(const mat3& projection, vec2 centre) const
{
    SpriteBatch* batch = SpriteBatch::current();
    if (batch == nullptr) {
        return;
    }
    const auto rectangle = [&](float left, float top, float right, float bottom, vec3 colour, float alpha) {
        batch->add_rectangle({left, top}, {right, bottom}, projection, {colour.x, colour.y, colour.z, alpha});
    };
    // The windows, widest first, each over the one outside it.
    const float band_top = centre.y - band_height / 2.f;
    const float band_bottom = centre.y + band_height / 2.f;
    const std::pair<int32_t, Grade> windows[] = {
        {bad_window, Grade::bad}, {good_window, Grade::good}, {perfect_window, Grade::perfect}};
    for (const auto& [window, grade] : windows) {
        const float reach = offset_of(static_cast<float>(window));
        const vec3 colour = grade_colour(grade);
        rectangle(centre.x - reach, band_top, centre.x + reach, band_bottom,
                  {colour.x * 0.6f, colour.y * 0.6f, colour.z * 0.6f}, band_alpha);
    }
    rectangle(centre.x - 1.f, centre.y - centre_height / 2.f, centre.x + 1.f, centre.y + centre_height / 2.f, white,
              1.f);
    for (const Tick& tick : shown) {
        const float x = centre.x + offset_of(tick.error_ms);
        // Opacity falls in a straight line with age, to 0.5 at 1500 ms; advance removes a tick
        // before it could reach zero.
        rectangle(x - tick_width / 2.f, centre.y - tick_height / 2.f, x + tick_width / 2.f,
                  centre.y + tick_height / 2.f, grade_colour(tick.grade), 1.f - tick.age_ms / tick_life_ms);
    }
    if (const std::optional<float> average = average_error()) {
        const float x = centre.x + offset_of(*average);
        // Smaller y is higher: the marker's bottom sits 13 above the centre (11 + 2), clear of
        // ticks that reach 8.
        const float bottom = centre.y - centre_height / 2.f - marker_gap;
        rectangle(x - marker_size / 2.f, bottom - marker_size, x + marker_size / 2.f, bottom, white, 1.f);
    }
}
