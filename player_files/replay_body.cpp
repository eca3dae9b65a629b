#include "player_files/replay_body.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "player_files/packed_fields.h"

// Body layout:
//   strings   game version, map digest, map title, player name, time played
//   seed      8 bytes
//   signed    audio offset, map offset
//   float     starting speed
//   count     the music's length (ms)
//   byte      result
//   signed    score, perfect, good, bad, miss, longest combo
//   byte      where the map was played from (a MapSource; from format 2 on)
//   practice  (from format 4 on) the rate in hundredths (count), no-fail (byte), a section (byte 0 or 1,
//             then its start and end, signed)
//   count     steps, then each step's song time (below)
//   count     inputs, then their fields column by column: every step (signed, from the one before),
//             every action byte, every time before the step's end (float), every steering or speed value
//             (float, for those inputs only). Like values side by side pack smaller.
//   count     the format the body was written in (from format 3 on)
//
// A step's song time is kept as the difference, as signed integers, between its float's bits and the bits
// of the time before it plus a step (1000/60 ms times the practice's rate, added in float). A clock that runs with the steps costs a
// zero a step, which packs to next to nothing; one that wobbles costs a few bytes where it does; and the
// bits come back exactly either way.
//
// An input's action byte is the action in its low four bits and, for a press or release its direction and
// for a pause choice the choice, in its high four bits.

namespace {

constexpr float step_ms = 1000.f / 60.f;

// The smallest an input's fields can be: a step, an action byte and a float.
constexpr size_t least_input_bytes = 1 + 1 + 4;

constexpr int64_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }

bool carries_small_value(ReplayAction action)
{
    return action == ReplayAction::press || action == ReplayAction::release || action == ReplayAction::pause_choice;
}

bool carries_float(ReplayAction action) { return action == ReplayAction::steer || action == ReplayAction::time_scale; }

// The action byte. What the format cannot hold is written as a value no reader takes, so that a faulty
// replay is refused when read rather than read as another.
uint8_t action_byte(const ReplayInput& input)
{
    constexpr uint8_t unknown = 0x0f;
    if (input.action > last_replay_action) {
        return unknown;
    }
    uint8_t small = 0;
    if (carries_small_value(input.action)) {
        const float value = input.value;
        small = value >= 0.f && value <= 15.f && value == static_cast<float>(static_cast<int>(value))
                    ? static_cast<uint8_t>(value)
                    : unknown;
    }
    return static_cast<uint8_t>(static_cast<uint8_t>(input.action) | small << 4);
}

} // namespace

std::vector<uint8_t> encode_replay_body(const Replay& replay, uint16_t format)
{
    FieldWriter out;
    out.text(replay.game_version);
    out.text(replay.beatmap_md5);
    out.text(replay.map_title);
    out.text(replay.player_name);
    out.text(replay.played_at);
    out.fixed64(replay.seed);
    out.signed_varint(replay.audio_offset_ms);
    out.signed_varint(replay.map_offset_ms);
    out.f32(replay.time_scale);
    out.varint(replay.song_length_ms);
    out.byte(static_cast<uint8_t>(replay.result));
    for (const int64_t number : {replay.score, int64_t{replay.perfect}, int64_t{replay.good}, int64_t{replay.bad},
                                 int64_t{replay.miss}, int64_t{replay.max_combo}}) {
        out.signed_varint(number);
    }
    if (format >= 2) {
        out.byte(static_cast<uint8_t>(replay.map_source));
    }
    const Practice practice = format >= 4 ? replay.practice : Practice{};
    if (format >= 4) {
        out.varint(static_cast<uint64_t>(std::max(practice.rate_percent, 0)));
        out.byte(practice.no_fail ? 1 : 0);
        out.byte(practice.section ? 1 : 0);
        if (practice.section) {
            out.signed_varint(practice.section->start_ms);
            out.signed_varint(practice.section->end_ms);
        }
    }
    if (format >= 5) {
        out.varint(replay.rules_version);
        out.varint(replay.rules_checksum);
    }

    const float step = step_ms * practice.rate();
    out.varint(replay.song_times.size());
    float previous = 0.f;
    for (const float time : replay.song_times) {
        out.signed_varint(float_bits(time) - float_bits(previous + step));
        previous = time;
    }

    out.varint(replay.inputs.size());
    int64_t previous_step = 0;
    for (const ReplayInput& input : replay.inputs) {
        out.signed_varint(int64_t{input.step} - previous_step);
        previous_step = input.step;
    }
    for (const ReplayInput& input : replay.inputs) {
        out.byte(action_byte(input));
    }
    for (const ReplayInput& input : replay.inputs) {
        out.f32(input.ms_before_step_end);
    }
    for (const ReplayInput& input : replay.inputs) {
        if (carries_float(input.action)) {
            out.f32(input.value);
        }
    }
    if (format >= 3) {
        out.varint(format);
    }
    return out.take();
}

ReplayRead decode_replay_body(std::span<const uint8_t> body, uint16_t format)
{
    FieldReader in(body);
    Replay replay;
    replay.game_version = in.text(ReplayLimits::most_game_version_bytes, "the game's version");
    replay.beatmap_md5 = in.text(ReplayLimits::md5_digits, "the map's digest");
    replay.map_title = in.text(ReplayLimits::most_title_bytes, "the map's title");
    replay.player_name = in.text(ReplayLimits::most_player_name_bytes, "the player's name");
    replay.played_at = in.text(ReplayLimits::played_at_bytes, "the time it was played");
    replay.seed = in.fixed64();
    const auto int32 = [&](const char* what) {
        const int64_t value = in.signed_varint();
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
            in.fail(std::string(what) + " is out of range");
            return int32_t{0};
        }
        return static_cast<int32_t>(value);
    };
    replay.audio_offset_ms = int32("the audio offset");
    replay.map_offset_ms = int32("the map's offset");
    replay.time_scale = in.f32();
    const uint64_t song_length = in.varint();
    if (song_length > std::numeric_limits<uint32_t>::max()) {
        in.fail("the music's length is out of range");
    }
    replay.song_length_ms = static_cast<uint32_t>(song_length);
    replay.result = static_cast<PlayResult>(in.byte()); // checked with the rest
    replay.score = in.signed_varint();
    replay.perfect = int32("the count of perfect presses");
    replay.good = int32("the count of good presses");
    replay.bad = int32("the count of bad presses");
    replay.miss = int32("the count of misses");
    replay.max_combo = int32("the longest combo");
    if (format >= 2) {
        const uint8_t source = in.byte();
        if (source > static_cast<uint8_t>(last_map_source)) {
            in.fail("where its map was played from (" + std::to_string(source) + ") is unknown");
        }
        replay.map_source = static_cast<MapSource>(source);
    }
    if (format >= 4) {
        const uint64_t rate = in.varint();
        replay.practice.rate_percent = rate <= 1000 ? static_cast<int32_t>(rate) : 0; // checked with the rest
        const uint8_t no_fail = in.byte();
        const uint8_t has_section = in.byte();
        if (no_fail > 1 || has_section > 1) {
            in.fail("its practice's marks are neither 0 nor 1");
        }
        replay.practice.no_fail = no_fail == 1;
        if (has_section == 1) {
            const int32_t start = int32("the section's start");
            replay.practice.section = SongSection{start, int32("the section's end")};
        }
    }
    if (format >= 5) {
        const uint64_t version = in.varint();
        const uint64_t checksum = in.varint();
        if (version > std::numeric_limits<uint32_t>::max() || checksum > std::numeric_limits<uint32_t>::max()) {
            in.fail("the rules it names are out of range");
        }
        replay.rules_version = static_cast<uint32_t>(version);
        replay.rules_checksum = static_cast<uint32_t>(checksum);
    }

    // Differences past 32 bits can only come from a damaged file, and would overflow the sums below.
    constexpr int64_t most_difference = int64_t{1} << 32;
    const auto difference = [&](const char* what) {
        const int64_t value = in.signed_varint();
        if (value < -most_difference || value > most_difference) {
            in.fail(std::string(what) + " is out of range");
            return int64_t{0};
        }
        return value;
    };

    const float step_length = step_ms * replay.practice.rate();
    const size_t steps = in.count(ReplayLimits::most_steps, 1, "steps");
    replay.song_times.reserve(steps);
    float previous = 0.f;
    for (size_t step = 0; step < steps && !in.failed(); ++step) {
        const int64_t bits = float_bits(previous + step_length) + difference("a song time");
        if (bits < 0 || bits > std::numeric_limits<uint32_t>::max()) {
            in.fail("the song time of step " + std::to_string(step) + " is out of range");
            break;
        }
        previous = std::bit_cast<float>(static_cast<uint32_t>(bits));
        replay.song_times.push_back(previous);
    }

    const size_t inputs = in.count(ReplayLimits::most_inputs, least_input_bytes, "inputs");
    replay.inputs.resize(inputs);
    int64_t step = 0;
    for (size_t i = 0; i < inputs && !in.failed(); ++i) {
        step += difference("an input's step");
        if (step < 0 || step > std::numeric_limits<uint32_t>::max()) {
            in.fail("the step of input " + std::to_string(i) + " is out of range");
            break;
        }
        replay.inputs[i].step = static_cast<uint32_t>(step);
    }
    for (size_t i = 0; i < inputs && !in.failed(); ++i) {
        const uint8_t byte = in.byte();
        const auto action = static_cast<ReplayAction>(byte & 0x0f);
        const int small = byte >> 4;
        if (action > last_replay_action) {
            in.fail("the action of input " + std::to_string(i) + " (" + std::to_string(byte & 0x0f) + ") is unknown");
            break;
        }
        if (small != 0 && !carries_small_value(action)) {
            in.fail("the action byte of input " + std::to_string(i) + " has bits its action has no use for");
            break;
        }
        replay.inputs[i].action = action;
        replay.inputs[i].value = static_cast<float>(small);
    }
    for (size_t i = 0; i < inputs && !in.failed(); ++i) {
        replay.inputs[i].ms_before_step_end = in.f32();
    }
    for (size_t i = 0; i < inputs && !in.failed(); ++i) {
        if (carries_float(replay.inputs[i].action)) {
            replay.inputs[i].value = in.f32();
        }
    }

    // From format 3 on the body ends with the format it was written in: a header that names another, whose
    // layout may be the same, is caught here.
    if (format >= 3 && !in.failed()) {
        if (const uint64_t written_in = in.varint(); !in.failed() && written_in != format) {
            in.fail("its body was written in format " + std::to_string(written_in) + ", not " + std::to_string(format));
        }
    }
    if (!in.failed() && in.left() != 0) {
        in.fail("there are bytes after its last field");
    }
    if (in.failed()) {
        return ReplayRead::refused("damaged: " + in.failure());
    }
    if (auto problem = replay_problem(replay)) {
        return ReplayRead::refused("damaged: " + *problem);
    }
    return ReplayRead{std::move(replay), {}};
}
