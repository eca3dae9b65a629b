/*
 * Checks and steps the practice rate, checks a section against its song, and puts a practice into
 * words. Rates stay whole hundredths throughout, so steps and comparisons are exact.
 * replay_problem in replay.cpp uses is_practice_rate and section_refusal to check a replay's
 * practice.
 */
#include "player_files/practice.h"

#include <algorithm>
#include <cstdio>

bool is_practice_rate(int32_t percent)
{
    return percent >= Practice::slowest_percent && percent <= Practice::fastest_percent &&
           percent % Practice::percent_step == 0;
}

int32_t practice_rate_after(int32_t percent, int direction)
{
    // Only the range is enforced: 200 stepped up stays 200, while 52 becomes 57, still off the
    // steps of 5.
    return std::clamp(percent + direction * Practice::percent_step, Practice::slowest_percent,
                      Practice::fastest_percent);
}

std::string rate_text(int32_t percent)
{
    char text[16];
    // The padding keeps 105 as "1.05x" rather than "1.5x".
    std::snprintf(text, sizeof text, "%d.%02dx", percent / 100, percent % 100);
    return text;
}

namespace {
std::string minutes_and_seconds(int32_t ms)
{
    // Part seconds are dropped and times below zero count as zero: 70999 ms gives "1:10".
    const int32_t seconds = std::max(ms, 0) / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}
} // namespace

std::string section_refusal(const SongSection& section, int64_t song_ms)
{
    // An end before the start gives a negative length, so it is refused here too.
    if (section.start_ms < 0 || section.end_ms - section.start_ms < Practice::shortest_section_ms) {
        return "A section lasts two seconds at least";
    }
    if (section.end_ms > song_ms) {
        return "A section ends by the song's end";
    }
    return "";
}

std::string practice_text(const Practice& practice)
{
    std::string text;
    // The separator goes before each part but the first, so whichever parts are left out, no stray
    // comma remains.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (practice.rate_percent != 100) {
        add(rate_text(practice.rate_percent));
    }
    if (practice.section) {
        add(minutes_and_seconds(practice.section->start_ms) + "-" + minutes_and_seconds(practice.section->end_ms));
    }
    if (practice.no_fail) {
        add("no-fail");
    }
    return text;
}
