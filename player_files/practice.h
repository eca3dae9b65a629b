#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A stretch of a song played over and over, in the song's own time (ms).
struct SongSection {
    int32_t start_ms = 0;
    int32_t end_ms = 0;

    friend bool operator==(const SongSection&, const SongSection&) = default;
};

// What a player practises with: the song slower or faster (the music's pitch kept), a section of it on
// repeat, a ship that cannot die. A play with any of them is marked so wherever it is kept, and never
// counts as the map's best.
struct Practice {
    static constexpr int32_t slowest_percent = 50;
    static constexpr int32_t fastest_percent = 200;
    static constexpr int32_t percent_step = 5;
    // A section shorter than this is too short to play.
    static constexpr int32_t shortest_section_ms = 2000;

    // The rate in hundredths: 100 plays the song as it is.
    int32_t rate_percent = 100;
    std::optional<SongSection> section;
    bool no_fail = false;

    float rate() const { return static_cast<float>(rate_percent) / 100.f; }
    // Whether the play is one of the song as it is: whole, at its own pace, the ship mortal.
    bool none() const { return rate_percent == 100 && !section && !no_fail; }

    friend bool operator==(const Practice&, const Practice&) = default;
};

// Whether a rate is one a player can choose: 50..200 in steps of 5.
bool is_practice_rate(int32_t percent);
// The rate a step up (+1) or down (-1) from `percent`, held within the range.
int32_t practice_rate_after(int32_t percent, int direction);
// "1.50x".
std::string rate_text(int32_t percent);
// Why a section cannot be played on a song `song_ms` long ("" when it can): shorter than two seconds, or
// reaching past the song's end.
std::string section_refusal(const SongSection& section, int64_t song_ms);
// "1.50x, 0:30-1:10, no-fail": what a practised play was played with; "" for a play of the song as it is.
std::string practice_text(const Practice& practice);
