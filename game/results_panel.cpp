/*
 * Turns a play's results into short texts and a stacked bar chart. The small formatters feed
 * figure_lines, which gathers them into lines for a caller to draw, while draw_error_histogram
 * draws directly: shapes through the current sprite batch, labels through the text renderer it is
 * given. The chart scales its bars to the fullest bin, so heights compare bins within one play,
 * not between plays.
 */
#include "game/results_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "render/sprite_batch.h"
#include "render/text_renderer.h"

std::string accuracy_text(double accuracy)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", accuracy * 100.0);
    return text;
}

std::string signed_ms_text(double ms)
{
    // Anything under 0.05 either way takes the plain text, so -0.04 gives "0.0 ms"; that format
    // has no conversion and the spare argument is ignored.
    char text[32];
    // A tiny negative error rounds to "-0.0"; it reads as no error at all.
    std::snprintf(text, sizeof text, std::fabs(ms) < 0.05 ? "0.0 ms" : "%+.1f ms", ms);
    return text;
}

// to_string writes the minus itself, so only a positive value needs a sign added.
std::string signed_whole_ms_text(int32_t ms) { return (ms > 0 ? "+" : "") + std::to_string(ms) + " ms"; }

std::string fight_length_text(const PlayResults& results)
{
    if (!results.fight_seconds) {
        return "-";
    }
    // Rounding comes before the change to milliseconds because minutes_and_seconds cuts fractions
    // off: 150.6 s becomes 151000 ms and reads "2:31", where 150600 ms would read "2:30".
    return minutes_and_seconds(static_cast<int32_t>(std::lround(*results.fight_seconds)) * 1000);
}

std::string minutes_and_seconds(int32_t ms)
{
    // Negative times read as "0:00".
    const int seconds = std::max(ms, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::vector<std::string> figure_lines(const PlayResults& results)
{
    char line[160];
    std::vector<std::string> lines;
    std::snprintf(line, sizeof line, "Perfect %d   Good %d   Bad %d   Miss %d", results.perfect, results.good,
                  results.bad, results.miss);
    lines.emplace_back(line);
    lines.push_back("Accuracy " + accuracy_text(results.accuracy) + "   Best combo " +
                    std::to_string(results.best_combo));
    if (results.has_hits) {
        std::snprintf(line, sizeof line, "Mean error %s   Median error %s   Unstable rate %.1f",
                      signed_ms_text(results.mean_error_ms).c_str(), signed_ms_text(results.median_error_ms).c_str(),
                      results.unstable_rate);
        lines.emplace_back(line);
    } else {
        lines.emplace_back("No hits to time");
    }
    lines.push_back("Fight " + fight_length_text(results) + (results.paused ? "   (paused)" : ""));
    return lines;
}

void draw_error_histogram(const PlayResults& results, vec2 top_left, vec2 size, const mat3& projection,
                          TextRenderer& labels)
{
    // Without a current batch the labels are left out too, not just the bars.
    SpriteBatch* batch = SpriteBatch::current();
    if (batch == nullptr) {
        return;
    }
    const auto rectangle = [&](vec2 from, vec2 to, const vec3& colour, float alpha) {
        batch->add_rectangle(from, to, projection, {colour.x, colour.y, colour.z, alpha});
    };
    const float bottom = top_left.y + size.y;
    // The chart's ground, so that an empty one still shows where the hits would be.
    rectangle(top_left, {top_left.x + size.x, bottom}, {0.f, 0.f, 0.f}, 0.6f);

    int32_t fullest = 0;
    for (const PlayResults::ErrorBin& bin : results.histogram) {
        fullest = std::max(fullest, bin.total());
    }
    const float bar_width = size.x / static_cast<float>(PlayResults::bins);
    // The gap is at most a quarter of the bar's width, so narrow bars stay visible: a width of 4
    // leaves a gap of 1 and draws 3.
    const float gap = std::min(2.f, bar_width / 4.f);
    // With no hits there is nothing to scale by, and this check keeps the division below from
    // dividing by zero.
    if (fullest > 0) {
        const float per_hit = size.y / static_cast<float>(fullest);
        for (size_t i = 0; i < results.histogram.size(); ++i) {
            const PlayResults::ErrorBin& bin = results.histogram[i];
            const float left = top_left.x + static_cast<float>(i) * bar_width + gap / 2.f;
            const float right = left + bar_width - gap;
            float base = bottom;
            const std::array<std::pair<int32_t, Grade>, 3> stacked{
                {{bin.perfect, Grade::perfect}, {bin.good, Grade::good}, {bin.bad, Grade::bad}}};
            for (const auto& [count, grade] : stacked) {
                if (count == 0) {
                    continue;
                }
                // Screen y grows downwards, so a bar rises by subtracting. In a chart 200 high
                // whose fullest bin holds 8, a hit is 25 high: 3 perfect take the lowest 75 and 1
                // good the next 25.
                const float top = base - per_hit * static_cast<float>(count);
                rectangle({left, top}, {right, base}, grade_colour(grade), 1.f);
                base = top;
            }
        }
    }
    // The baseline and the middle: no error.
    const vec3 axis{0.85f, 0.85f, 0.85f};
    rectangle({top_left.x, bottom}, {top_left.x + size.x, bottom + 2.f}, axis, 1.f);
    const float middle = top_left.x + size.x / 2.f;
    rectangle({middle - 1.f, top_left.y}, {middle + 1.f, bottom + 8.f}, axis, 0.8f);

    labels.set_color(axis);
    const float baseline = bottom + 30.f;
    // The end labels are fixed text, not worked out from the bins, so a change of the histogram's
    // range has to be made here too.
    const std::string early = "-120 ms early";
    const std::string late = "late +120 ms";
    labels.set_position({top_left.x, baseline});
    labels.draw_text(projection, early);
    labels.set_position({middle - labels.get_text_width("0") / 2.f, baseline});
    labels.draw_text(projection, "0");
    labels.set_position({top_left.x + size.x - labels.get_text_width(late), baseline});
    labels.draw_text(projection, late);
}
