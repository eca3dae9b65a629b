/*
 * Checks a replay field by field and words the first fault found; nullopt means there was none.
 * replay_problem goes from the texts through the practice, result and counts to the song times,
 * and then to the inputs, whose steps are held against the number of song times.
 * decode_replay_body runs it last, having cast some bytes to enums unchecked, so the range tests
 * here are what stops unknown values. text_for_people works the other way: it alters a text until
 * it passes the checks text_problem makes.
 */
#include "player_files/replay.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "player_files/utf8_sequence.h"

namespace {

// Takes an unsigned char because a signed one would make bytes from 0x80 up negative, and so below
// 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Text shown to people: UTF-8 within its limit, without NUL or other control characters (a NUL would cut
// the name short wherever it is used as a C string, a line feed would break the line it is shown on).
std::optional<std::string> text_problem(std::string_view text, size_t most_bytes, const char* what)
{
    if (text.size() > most_bytes) {
        return std::string(what) + " is longer than " + std::to_string(most_bytes) + " bytes";
    }
    if (!is_valid_utf8(text)) {
        return std::string(what) + " is not UTF-8";
    }
    // Going byte by byte is enough: in valid UTF-8 each byte of a longer sequence is 0x80 or more,
    // so none looks like a control character.
    if (std::any_of(text.begin(), text.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
        return std::string(what) + " holds control characters";
    }
    return std::nullopt;
}

// Uppercase digits are refused, so a digest has one spelling and can be compared as text.
bool is_md5(std::string_view digest)
{
    return digest.size() == ReplayLimits::md5_digits && std::all_of(digest.begin(), digest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Zero passes; NaN and the infinities do not.
bool is_speed(float speed) { return std::isfinite(speed) && speed >= 0.f; }

std::optional<std::string> input_problem(const ReplayInput& input)
{
    // NaN needs the isfinite test, as NaN < 0 is false.
    if (!std::isfinite(input.ms_before_step_end) || input.ms_before_step_end < 0.f) {
        return "its time before the step's end is not a finite number of ms of zero or more";
    }
    const float value = input.value;
    switch (input.action) {
    case ReplayAction::press:
    case ReplayAction::release:
        // Only whole directions pass. The body keeps a direction in four bits of the action byte,
        // which could not hold 1.5.
        if (value != 1.f && value != 2.f && value != 3.f && value != 4.f) {
            return "its direction is none of 1, 2, 3 and 4";
        }
        return std::nullopt;
    case ReplayAction::steer:
        // Written as a negated range so that NaN, which fails both comparisons, is refused.
        if (!(value >= -1.f && value <= 1.f)) {
            return "its steering is not within -1..1";
        }
        return std::nullopt;
    case ReplayAction::time_scale:
        if (!is_speed(value)) {
            return "its speed is not a number of zero or more";
        }
        return std::nullopt;
    case ReplayAction::pause_choice:
        // -0 equals 0, but the four bits a choice is kept in have no room for its sign.
        if ((value != 0.f && value != 1.f && value != 2.f) || std::signbit(value)) {
            return "its choice is none of resume (0), retry (1) and quit (2)";
        }
        return std::nullopt;
    case ReplayAction::dash:
    case ReplayAction::ultimate:
    case ReplayAction::pause:
    case ReplayAction::resume:
    case ReplayAction::reset:
    case ReplayAction::leave:
        // Compared by bits: -0 would not come back as it was written.
        if (value != 0.f || std::signbit(value)) {
            return "it carries a value its action has none of";
        }
        return std::nullopt;
    }
    // Reached only when the action is a number cast to ReplayAction that names none of its values.
    return "its action (" + std::to_string(static_cast<int>(input.action)) + ") is unknown";
}

} // namespace

std::string text_for_people(std::string_view text, size_t most_bytes)
{
    constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string clean;
    for (size_t at = 0; at < text.size();) {
        // A length of 0 means no well-formed sequence starts here, so this one byte is replaced.
        const size_t length = utf8_sequence_length(text, at);
        std::string_view piece = length == 0 ? replacement : text.substr(at, length);
        if (length == 1 && is_control(static_cast<unsigned char>(text[at]))) {
            piece = " ";
        }
        // The piece is measured after replacement, since one bad byte becomes three: with a limit
        // of 4, two bad bytes give a single U+FFFD, as a second would make 6. Stopping before a
        // whole piece is what keeps a character from being split.
        if (clean.size() + piece.size() > most_bytes) {
            break;
        }
        clean += piece;
        // A bad byte has length 0 but must still be stepped over, or it would be replaced again
        // and again until the limit was reached.
        at += std::max<size_t>(length, 1);
    }
    return clean;
}

// Each field within its range, a leap second allowed.
bool is_utc_timestamp(std::string_view text)
{
    // The size is tested first, so the fixed positions here and in number() lie within the text.
    if (text.size() != ReplayLimits::played_at_bytes || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return false;
    }
    // Reads `digits` digits from `at` and tests the value against low..high, both included. Signs
    // and spaces are refused, as only 0 to 9 count as digits.
    const auto number = [&](size_t at, size_t digits, int low, int high) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value >= low && value <= high;
    };
    return number(0, 4, 0, 9999) && number(5, 2, 1, 12) && number(8, 2, 1, 31) && number(11, 2, 0, 23) &&
           number(14, 2, 0, 59) && number(17, 2, 0, 60);
}

std::optional<std::string> replay_problem(const Replay& replay)
{
    const std::string_view version = replay.game_version;
    if (version.empty()) {
        return "the game's version is missing";
    }
    if (version.size() > ReplayLimits::most_game_version_bytes) {
        return "the game's version is longer than " + std::to_string(ReplayLimits::most_game_version_bytes) + " bytes";
    }
    // Bytes past ASCII are caught whether char is signed or not: they are either negative, and so
    // below the space, or above '~'. The space itself is refused too.
    if (std::any_of(version.begin(), version.end(), [](char c) { return c <= ' ' || c > '~'; })) {
        return "the game's version holds other characters than printable ASCII";
    }
    if (!is_md5(replay.beatmap_md5)) {
        return "the map's digest is not 32 lowercase hex digits";
    }
    if (replay.map_source > last_map_source) {
        return "where its map was played from (" + std::to_string(static_cast<int>(replay.map_source)) +
               ") is none of unknown, built-in and library";
    }
    if (auto problem = text_problem(replay.map_title, ReplayLimits::most_title_bytes, "the map's title")) {
        return problem;
    }
    if (auto problem = text_problem(replay.player_name, ReplayLimits::most_player_name_bytes, "the player's name")) {
        return problem;
    }
    if (!is_utc_timestamp(replay.played_at)) {
        return "the time it was played is not of the form 2026-12-17T15:04:05Z";
    }
    if (!is_speed(replay.time_scale)) {
        return "the starting speed is not a number of zero or more";
    }
    // decode_replay_body turns a rate above 1000 into 0, which is refused here.
    if (!is_practice_rate(replay.practice.rate_percent)) {
        return "its rate (" + std::to_string(replay.practice.rate_percent) + " hundredths) is none a player can choose";
    }
    if (replay.practice.section) {
        // An empty refusal means the section can be played. The song's length is widened to 64
        // bits, so a large unsigned one does not turn negative.
        if (const std::string refusal = section_refusal(*replay.practice.section, replay.song_length_ms);
            !refusal.empty()) {
            return "its section cannot be played: " + refusal;
        }
    }
    if (replay.result > last_play_result) {
        return "its result (" + std::to_string(static_cast<int>(replay.result)) +
               ") is none of won, lost, left and quit";
    }
    if (replay.score < 0) {
        return "its score is below zero";
    }
    const std::pair<int32_t, const char*> counts[] = {{replay.perfect, "perfect presses"},
                                                      {replay.good, "good presses"},
                                                      {replay.bad, "bad presses"},
                                                      {replay.miss, "misses"},
                                                      {replay.max_combo, "longest combo"}};
    for (const auto& [count, what] : counts) {
        if (count < 0) {
            return std::string("its count of ") + what + " is below zero";
        }
    }

    const size_t steps = replay.song_times.size();
    // The limit is 1,296,000 steps, and a play of exactly that many passes.
    if (steps > ReplayLimits::most_steps) {
        return std::to_string(steps) + " steps, more than the " + std::to_string(ReplayLimits::most_steps) +
               " of a play's longest";
    }
    for (size_t step = 0; step < steps; ++step) {
        // Only finiteness is asked: a song time may be earlier than the one before it.
        if (!std::isfinite(replay.song_times[step])) {
            return "the song time of step " + std::to_string(step) + " is not a finite number";
        }
    }

    if (replay.inputs.size() > ReplayLimits::most_inputs) {
        return std::to_string(replay.inputs.size()) + " inputs, more than the " +
               std::to_string(ReplayLimits::most_inputs) + " a play may have";
    }
    // Starting from 0 lets the first input come in any step up to the count of steps. Several
    // inputs may share a step; only going back is refused.
    uint32_t last_step = 0;
    for (size_t i = 0; i < replay.inputs.size(); ++i) {
        const ReplayInput& input = replay.inputs[i];
        const std::string which = "input " + std::to_string(i);
        if (input.step < last_step) {
            return which + " goes back from step " + std::to_string(last_step) + " to " + std::to_string(input.step);
        }
        last_step = input.step;
        // A play left or quit ends with inputs after its last step.
        if (input.step > steps) {
            return which + " comes in step " + std::to_string(input.step) + " of a play of " + std::to_string(steps) +
                   " steps";
        }
        // The fault is put after the input's index, as in "input 12: its steering is not within
        // -1..1".
        if (auto problem = input_problem(input)) {
            return which + ": " + *problem;
        }
    }
    return std::nullopt;
}
