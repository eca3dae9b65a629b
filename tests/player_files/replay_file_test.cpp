/*
 * Checks that a play survives being encoded, written and read back with the same bits, and that
 * spoiled bytes are refused with a fitting reason. Most tests start from one small valid play,
 * change one thing in it or in its bytes, and pass the result to the decoder. Bodies the encoder
 * would not make are put together by hand and wrapped in a valid header and frame, so that the
 * checks deeper in the reader are reached. The later tests go through real files: names built from
 * titles, replacing an earlier file, a full disk, and paths that hold no replay.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zstd.h>

#include "player_files/packed_fields.h"
#include "player_files/replay_body.h"
#include "player_files/replay_file.h"
#include "support/replay_bytes.h"
#include "support/sample_replay.h"
#include "support/scratch_dir.h"
#include "support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A short play: three steps, a press and its release.
Replay tiny_replay()
{
    // The base of most cases here, so it has to be valid as it stands: a test that spoils one
    // field can then be sure that this field is what gets refused. The tests change its inputs and
    // song times by index.
    Replay replay;
    replay.game_version = "1.0.0";
    replay.beatmap_md5 = "d41d8cd98f00b204e9800998ecf8427e";
    replay.map_title = "Title [Hard]";
    replay.played_at = "2026-12-17T15:04:05Z";
    replay.seed = 42;
    replay.rules_version = 2;
    // The rules' version and checksum take one byte each in the body, and the test that counts
    // back from the body's end to the map source depends on that.
    replay.rules_checksum = 0x7e;
    replay.song_times = {16.f, 33.f, 50.f};
    // The inputs go up in step number and stay inside the three steps, 0 to 2. The last number of
    // a press or release is its direction, which has to be 1, 2, 3 or 4.
    replay.inputs = {{0, 3.5f, ReplayAction::press, 2.f}, {2, 1.f, ReplayAction::release, 2.f}};
    return replay;
}

// As integers, 0 and -0 differ (0 against 0x80000000) and a NaN equals itself when its bits are
// the same, neither of which holds for a comparison of floats.
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// Equal down to every float's bits: -0 is not 0, and a clock a bit off is a different play.
testing::AssertionResult same_bits(const Replay& a, const Replay& b)
{
    // The starting speed is the one float among these fields, so it alone goes through bits(); the
    // others compare by value. A field added to Replay has to be added here too, or its loss would
    // pass unseen.
    if (a.version != b.version || a.game_version != b.game_version || a.beatmap_md5 != b.beatmap_md5 ||
        a.map_source != b.map_source || a.map_title != b.map_title || a.player_name != b.player_name ||
        a.played_at != b.played_at || a.seed != b.seed || a.audio_offset_ms != b.audio_offset_ms ||
        a.map_offset_ms != b.map_offset_ms || bits(a.time_scale) != bits(b.time_scale) ||
        a.song_length_ms != b.song_length_ms || a.result != b.result || a.score != b.score || a.perfect != b.perfect ||
        a.good != b.good || a.bad != b.bad || a.miss != b.miss || a.max_combo != b.max_combo ||
        a.practice != b.practice || a.rules_version != b.rules_version || a.rules_checksum != b.rules_checksum) {
        return testing::AssertionFailure() << "the fields before the steps differ";
    }
    // The sizes are compared before the loop because it indexes both lists by the length of the
    // first.
    if (a.song_times.size() != b.song_times.size()) {
        return testing::AssertionFailure() << a.song_times.size() << " steps against " << b.song_times.size();
    }
    for (size_t i = 0; i < a.song_times.size(); ++i) {
        if (bits(a.song_times[i]) != bits(b.song_times[i])) {
            return testing::AssertionFailure()
                   << "the song time of step " << i << ": " << a.song_times[i] << " against " << b.song_times[i];
        }
    }
    if (a.inputs.size() != b.inputs.size()) {
        return testing::AssertionFailure() << a.inputs.size() << " inputs against " << b.inputs.size();
    }
    for (size_t i = 0; i < a.inputs.size(); ++i) {
        const ReplayInput& x = a.inputs[i];
        const ReplayInput& y = b.inputs[i];
        // The step and action are compared by value, the two floats by their bits, so a steering
        // of -0 read back as 0 counts as a difference.
        if (x.step != y.step || x.action != y.action || bits(x.ms_before_step_end) != bits(y.ms_before_step_end) ||
            bits(x.value) != bits(y.value)) {
            return testing::AssertionFailure() << "input " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult refused_with(const ReplayRead& read, const std::string& reason)
{
    // A replay that was read has no refusal to compare, so this comes first and gives its own
    // message.
    if (read.ok()) {
        return testing::AssertionFailure() << "read, not refused";
    }
    // Only the start has to match, so a case can leave out the part of a message it does not care
    // about, as "damaged: " does for a changed byte. An empty expected reason would accept any
    // refusal.
    if (!read.reason.starts_with(reason)) {
        return testing::AssertionFailure() << "refused with \"" << read.reason << "\"";
    }
    return testing::AssertionSuccess();
}

// A replay file around a body of the test's own: the header, then the body as one zstd frame, saying
// its size and with a checksum unless told otherwise.
Bytes file_of_body(const Bytes& body, bool says_size = true, bool checksum = true)
{
    // The header names the current format, so what the reader then finds wrong lies in the frame
    // or the body, not in the version.
    return replay_file_with_body(body, Replay::format_version, says_size, checksum);
}

Bytes encoded_with(const std::function<void(Replay&)>& fault)
{
    // Applies one fault to a fresh copy of the small play and encodes it. The encoder writes the
    // faulty value as it is; the cases below rely on the decoder being the one to refuse it.
    Replay replay = tiny_replay();
    fault(replay);
    return encode_replay(replay);
}

Bytes body_with_counts_replaced(uint64_t steps, uint64_t inputs)
{
    // Builds a body that claims any number of steps and inputs without holding them, to show that
    // the reader checks a count before it believes it.
    Replay replay = tiny_replay();
    replay.song_times.clear();
    replay.inputs.clear();
    Bytes body = encode_replay_body(replay);
    // A replay without steps or inputs ends with its two counts, a zero byte each, and its format.
    body.resize(body.size() - 3);
    // The three bytes cut off are written again in the same order: steps, inputs, format. With 0
    // steps and 1000 inputs, the one byte left after the counts is the format, hence the expected
    // "1000 inputs in the 1 byte left of it".
    FieldWriter counts;
    counts.varint(steps);
    counts.varint(inputs);
    counts.varint(Replay::format_version);
    const Bytes tail = counts.take();
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

TEST(ReplayFileTest, AThreeMinutePlayComesBackBitForBit)
{
    Replay replay = sample_replay();
    // Floats whose bits a careless coding would lose: -0, a denormal, the largest, a negative time.
    replay.inputs[10].action = ReplayAction::steer;
    // The action was made steering first because a press with this value would be refused for its
    // direction, while -0 lies within -1..1.
    replay.inputs[10].value = -0.f;
    replay.inputs[11].ms_before_step_end = std::numeric_limits<float>::denorm_min();
    // Song times have to be finite but need not rise: this one is followed by the most negative
    // float and then by -0, and the play still counts as valid.
    replay.song_times[500] = std::numeric_limits<float>::max();
    replay.song_times[501] = -std::numeric_limits<float>::max();
    replay.song_times[502] = -0.f;
    replay.time_scale = 0.85f;
    replay.song_length_ms = 183'250;
    // All 64 bits set, so a seed that passed through a signed or narrower type on its way would
    // come back changed.
    replay.seed = ~uint64_t{0};
    replay.audio_offset_ms = std::numeric_limits<int32_t>::min();
    replay.score = std::numeric_limits<int64_t>::max();
    // Holds a character of two bytes and one of four in UTF-8.
    replay.player_name = "Zoë 🎵";
    // Asked first, so that a mistake in the values chosen above shows up here and not as a failure
    // of the coding.
    ASSERT_EQ(replay_problem(replay), std::nullopt);

    const ReplayRead read = decode_replay(encode_replay(replay));
    ASSERT_TRUE(read.ok()) << read.reason;
    EXPECT_TRUE(same_bits(*read.replay, replay));

    ScratchDir scratch;
    // The replays folder is not made here, so the write has to create it.
    const fs::path file = scratch.path() / "replays" / replay_file_name(replay);
    std::string error;
    ASSERT_TRUE(write_replay_file(file, replay, &error)) << error;
    const ReplayRead from_file = read_replay_file(file);
    ASSERT_TRUE(from_file.ok()) << from_file.reason;
    EXPECT_TRUE(same_bits(*from_file.replay, replay));
}

TEST(ReplayFileTest, ADenseThreeMinutePlayPacksSmall)
{
    // Twelve presses a second, each with its release, and the steering changing four times a second.
    const Replay dense = sample_replay({.presses_per_second = 12.0, .steering_changes_per_second = 4.0});
    // Some 28 inputs a second (12 presses, 12 releases, 4 steering changes) come to about 5,000 in
    // three minutes, besides the song time of each step.
    const size_t size = encode_replay(dense).size();
    std::printf("A dense three-minute play (%zu steps, %zu inputs): %zu bytes\n", dense.song_times.size(),
                dense.inputs.size(), size);
    // The limit is 51,200 bytes for the whole file, header and song times included.
    EXPECT_LE(size, 50u << 10);

    // A clock that runs exactly with the steps costs next to nothing, however long the play.
    const SampleReplayShape no_inputs{.presses_per_second = 0, .steering_changes_per_second = 0, .wobbly_clock = false};
    Replay in_step = sample_replay(no_inputs);
    // Emptied in case the sample still holds an input, so that the two plays compared differ in
    // their song times alone.
    in_step.inputs.clear();
    Replay no_steps = in_step;
    no_steps.song_times.clear();
    // The header and the other fields are in both sizes and cancel out, leaving what the song
    // times cost. Were the first size the smaller one, the unsigned difference would wrap to a
    // huge number and fail the check below.
    const size_t clock_cost = encode_replay(in_step).size() - encode_replay(no_steps).size();
    std::printf("Three minutes of a clock in step with the steps: %zu bytes\n", clock_cost);
    EXPECT_LE(clock_cost, 100u);
}

TEST(ReplayFileTest, BadFilesAreRefusedWithTheirReason)
{
    const Bytes good = encode_replay(tiny_replay());
    // Every cut and changed byte below starts from these bytes. They have to be readable first, or
    // the refusals would prove nothing.
    ASSERT_TRUE(decode_replay(good).ok());
    const auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)); };
    // Positions used with this: the mark fills bytes 0 to 7, the format bytes 8 and 9 with its low
    // byte first, and the zstd frame starts at byte 10.
    const auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    Bytes junk_after = good;
    junk_after.push_back('x');
    // Starts with a whole valid replay and goes on in zeros to one byte over the limit. The reader
    // has to judge the size first, or it would report the bytes after the body instead.
    Bytes oversized = good;
    oversized.resize(ReplayFileLimits::most_file_bytes + 1);
    // Zeros pack to very little, so the file stays far below its own limit and the unpacked size
    // is what has to stop it.
    const Bytes huge_body(ReplayFileLimits::most_body_bytes + 1);
    Bytes body = encode_replay_body(tiny_replay());
    // Cut inside the map's digest: a count near the end would be refused first, for want of the bytes.
    const Bytes body_cut(body.begin(), body.begin() + 20);
    Bytes body_run_on = body;
    body_run_on.push_back(0);
    // A body that ends right after a title length of 2^30. The expected reason names the limit of
    // 1024, so the length has to be checked before the reader looks for that many bytes or makes
    // room for them.
    FieldWriter long_title;
    long_title.text("1.0.0");
    long_title.text("d41d8cd98f00b204e9800998ecf8427e");
    long_title.varint(uint64_t{1} << 30);
    const Bytes text(std::string_view("osu file format v14\r\n").begin(),
                     std::string_view("osu file format v14\r\n").end());

    // `what` appears in a failed check's message; `reason` is the start of the refusal expected,
    // as refused_with() compares it.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    };
    // The cases go roughly from the outside in: mark and format, cuts, the zstd frame, sizes,
    // counts and lengths, and last the single fields of a play. A file with several faults is
    // refused for the one found first, so a new case should carry one fault.
    const Case cases[] = {
        {"empty", {}, "not a replay file"},
        {"another kind of file", text, "not a replay file"},
        {"a newer format", changed(8, Replay::format_version + 1),
         "a replay of a newer game (format " + std::to_string(Replay::format_version + 1) + ")"},
        {"a format too old to play", changed(8, 0), "a replay of format 0, which this game cannot play"},
        {"cut inside the mark", cut(5), "cut short"},
        {"cut inside the version", cut(9), "cut short"},
        {"cut after the header", cut(10), "cut short"},
        {"cut inside the body's header", cut(12), "cut short"},
        {"cut in the middle of the body", cut(good.size() / 2 + 5), "cut short"},
        {"cut a byte short", cut(good.size() - 1), "cut short"},
        {"a byte changed in the body", changed(good.size() - 10, good[good.size() - 10] ^ 0x20), "damaged: "},
        {"junk after the body", junk_after, "damaged: there are bytes after its body"},
        {"a body without a checksum", file_of_body(body, true, false), "damaged: its body carries no checksum"},
        {"a body that is not zstd", changed(10, 0), "damaged: its body is not zstd data"},
        {"over 8 MB", oversized, "too large"},
        {"a body that says it unpacks past 64 MB", file_of_body(huge_body, true), "too large"},
        {"a body that unpacks past 64 MB unannounced", file_of_body(huge_body, false), "too large"},
        {"a body that ends inside a field", file_of_body(body_cut), "damaged: it ends in the middle of a field"},
        {"a body that runs on", file_of_body(body_run_on), "damaged: there are bytes after its last field"},
        {"four billion inputs", file_of_body(body_with_counts_replaced(0, 4'000'000'000)),
         "damaged: 4000000000 inputs, more than the 2000000 a play may have"},
        {"four billion steps", file_of_body(body_with_counts_replaced(4'000'000'000, 0)),
         "damaged: 4000000000 steps, more than"},
        {"more inputs than bytes", file_of_body(body_with_counts_replaced(0, 1000)),
         "damaged: 1000 inputs in the 1 byte left of it"},
        {"a title a gigabyte long", file_of_body(long_title.take()),
         "damaged: the map's title is 1073741824 bytes long, more than 1024"},
        {"steps going back", encoded_with([](Replay& r) {
             // Both steps exist in the play of three, so their order is the only thing wrong with
             // them.
             r.inputs = {{2, 0.f, ReplayAction::dash, 0.f}, {1, 0.f, ReplayAction::dash, 0.f}};
         }),
         "damaged: input 1 goes back from step 2 to 1"},
        {"an input past the end of the play", encoded_with([](Replay& r) { r.inputs[1].step = 4; }),
         "damaged: input 1 comes in step 4 of a play of 3 steps"},
        {"a song time that is not a number", encoded_with([](Replay& r) { r.song_times[1] = std::nanf(""); }),
         "damaged: the song time of step 1 is not a finite number"},
        {"an infinite song time",
         encoded_with([](Replay& r) { r.song_times[2] = std::numeric_limits<float>::infinity(); }),
         "damaged: the song time of step 2 is not a finite number"},
        {"a time before the step's end that is not a number",
         encoded_with([](Replay& r) { r.inputs[0].ms_before_step_end = std::nanf(""); }), "damaged: input 0: its time"},
        {"a time after the step's end", encoded_with([](Replay& r) { r.inputs[0].ms_before_step_end = -1.f; }),
         "damaged: input 0: its time"},
        {"steering that is not a number", encoded_with([](Replay& r) {
             // NaN compares false with everything, so a range check written as "below -1 or above
             // 1" would let it through.
             r.inputs[0] = {0, 0.f, ReplayAction::steer, std::nanf("")};
         }),
         "damaged: input 0: its steering is not within -1..1"},
        {"steering past full", encoded_with([](Replay& r) {
             // The action has to be steering as well: on a press, 1.5 would be refused as a
             // direction.
             r.inputs[0] = {0, 0.f, ReplayAction::steer, 1.5f};
         }),
         "damaged: input 0: its steering is not within -1..1"},
        {"a negative speed", encoded_with([](Replay& r) {
             // Changes the speed in the middle of a play; the starting speed is a field of its own
             // with its own case below.
             r.inputs[0] = {0, 0.f, ReplayAction::time_scale, -1.f};
         }),
         "damaged: input 0: its speed"},
        {"a starting speed that is not a number", encoded_with([](Replay& r) { r.time_scale = std::nanf(""); }),
         "damaged: the starting speed"},
        {"direction 5", encoded_with([](Replay& r) { r.inputs[0].value = 5.f; }),
         "damaged: input 0: its direction is none of 1, 2, 3 and 4"},
        {"direction 0", encoded_with([](Replay& r) { r.inputs[1].value = 0.f; }),
         "damaged: input 1: its direction is none of 1, 2, 3 and 4"},
        {"a direction between two", encoded_with([](Replay& r) { r.inputs[0].value = 2.5f; }),
         "damaged: input 0: its direction is none of 1, 2, 3 and 4"},
        {"a pause choice of none of the three", encoded_with([](Replay& r) {
             r.inputs[0] = {0, 0.f, ReplayAction::pause_choice, 3.f};
         }),
         "damaged: input 0: its choice is none of"},
        {"an unknown action", encoded_with([](Replay& r) { r.inputs[0].action = static_cast<ReplayAction>(11); }),
         "damaged: the action of input 0 (15) is unknown"},
        {"a title with a NUL", encoded_with([](Replay& r) { r.map_title = std::string("Title\0[Hard]", 12); }),
         "damaged: the map's title holds control characters"},
        {"a title that is not UTF-8", encoded_with([](Replay& r) { r.map_title = "Caf\xe9 [Hard]"; }),
         "damaged: the map's title is not UTF-8"},
        {"a player's name with a line feed", encoded_with([](Replay& r) { r.player_name = "Ines\nOK"; }),
         "damaged: the player's name holds control characters"},
        {"a digest in capitals", encoded_with([](Replay& r) { r.beatmap_md5 = "D41D8CD98F00B204E9800998ECF8427E"; }),
         "damaged: the map's digest is not 32 lowercase hex digits"},
        {"a digest too short", encoded_with([](Replay& r) { r.beatmap_md5.pop_back(); }),
         "damaged: the map's digest is not 32 lowercase hex digits"},
        {"a time played in another form", encoded_with([](Replay& r) { r.played_at = "2026-12-17 15:04:05Z"; }),
         "damaged: the time it was played"},
        {"no game version", encoded_with([](Replay& r) { r.game_version.clear(); }),
         "damaged: the game's version is missing"},
        {"a result none of the four", encoded_with([](Replay& r) { r.result = static_cast<PlayResult>(4); }),
         "damaged: its result (4)"},
        {"a score below zero", encoded_with([](Replay& r) { r.score = -1; }), "damaged: its score is below zero"},
        {"misses below zero", encoded_with([](Replay& r) { r.miss = -3; }),
         "damaged: its count of misses is below zero"},
    };
    for (const Case& c : cases) {
        // EXPECT, not ASSERT, so one case that fails does not hide the ones after it.
        EXPECT_TRUE(refused_with(decode_replay(c.bytes), c.reason)) << c.what;
    }
}

TEST(ReplayFileTest, WhereTheMapWasPlayedFromAndThePracticeAreKeptAndAnOlderFormatStillReads)
{
    for (const MapSource source : {MapSource::unknown, MapSource::built_in, MapSource::library}) {
        Replay replay = tiny_replay();
        replay.map_source = source;
        const ReplayRead read = decode_replay(encode_replay(replay));
        ASSERT_TRUE(read.ok()) << read.reason;
        // The source is printed as its number to tell which turn of the loop failed.
        EXPECT_TRUE(same_bits(*read.replay, replay)) << static_cast<int>(source);
    }
    // A practised play keeps its rate, section and no-fail, and its steps at the rate's pace pack small.
    const Practice practices[] = {
        {150, std::nullopt, false}, {50, SongSection{0, 2000}, true}, {200, std::nullopt, true}};
    for (const Practice& practice : practices) {
        Replay replay = tiny_replay();
        // The section from 0 to 2000 ms has to fit in the song, so the song is made exactly that
        // long. The refused section that ends at 3000 runs past it.
        replay.song_length_ms = 2000;
        replay.practice = practice;
        // The song time that one step of a sixtieth of a second covers at the practised rate: at
        // 150 it is 16.67 * 1.5 = 25 ms, which gives song times of 25, 50 and 75.
        const float step = 1000.f / 60.f * practice.rate();
        replay.song_times = {step, 2.f * step, 3.f * step};
        const ReplayRead read = decode_replay(encode_replay(replay));
        ASSERT_TRUE(read.ok()) << read.reason;
        EXPECT_TRUE(same_bits(*read.replay, replay)) << practice_text(practice);
        const Bytes body = encode_replay_body(replay);
        // The same play without practice and at the ordinary pace. If steps at another rate were
        // coded as departures from the ordinary pace, the practised body would grow with them;
        // five bytes more is all it may take, its practice fields included.
        Replay at_its_pace = replay;
        at_its_pace.practice = {};
        at_its_pace.song_times = {1000.f / 60.f, 2000.f / 60.f, 3000.f / 60.f};
        EXPECT_LE(body.size(), encode_replay_body(at_its_pace).size() + 5) << practice_text(practice);
    }
    // What no player can choose is refused.
    const std::pair<Practice, const char*> refused[] = {
        {{45, std::nullopt, false}, "damaged: its rate (45 hundredths)"},
        {{152, std::nullopt, false}, "damaged: its rate (152 hundredths)"},
        {{100, SongSection{500, 1500}, false}, "damaged: its section cannot be played"},
        {{100, SongSection{0, 3000}, false}, "damaged: its section cannot be played"},
    };
    for (const auto& [practice, reason] : refused) {
        Replay replay = tiny_replay();
        replay.song_length_ms = 2000;
        replay.practice = practice;
        // The body is encoded and wrapped by hand, and the encoder does not object to these rates
        // and sections: it is the reader that refuses them.
        EXPECT_TRUE(refused_with(decode_replay(file_of_body(encode_replay_body(replay))), reason)) << reason;
    }

    // Each older format reads, with what it did not hold at its default; the body of one format under a
    // header naming another is refused, not misread.
    Replay quit = tiny_replay();
    // Without steps and inputs the body consists of the leading fields and the counts, which is
    // where the formats compared below differ.
    quit.song_times.clear();
    quit.inputs.clear();
    quit.map_source = MapSource::library;
    for (const uint16_t format : {1, 2, 3, 4}) {
        SCOPED_TRACE(format);
        // What the reader should give for this format: its own number as the version, no rules in
        // any of the four, and no map source in format 1, where "unknown" takes its place.
        Replay expected = quit;
        expected.version = format;
        expected.rules_version = 0;
        expected.rules_checksum = 0;
        if (format < 2) {
            expected.map_source = MapSource::unknown;
        }
        Bytes older = replay_file_with_body(encode_replay_body(quit, format), format);
        const ReplayRead read = decode_replay(older);
        ASSERT_TRUE(read.ok()) << read.reason;
        EXPECT_TRUE(same_bits(*read.replay, expected));
        // Byte 8 is the low byte of the format in the header. The older body now claims to be of
        // the current format.
        older[8] = static_cast<uint8_t>(Replay::format_version);
        EXPECT_FALSE(decode_replay(older).ok());
        // The opposite mismatch: a current body under an older header.
        EXPECT_FALSE(decode_replay(replay_file_with_body(encode_replay_body(quit), format)).ok());
    }
    Bytes body = encode_replay_body(quit);
    // Makes sure that the body ends in the format's single byte, since the position used next is
    // counted from the end.
    ASSERT_EQ(body.back(), Replay::format_version);
    // The map source is the byte before the practice's three (a rate of 1.00x, no no-fail, no section), the
    // rules' two (version 2, checksum 0x7e) and the two counts of nothing.
    ASSERT_EQ(body[body.size() - 9], static_cast<uint8_t>(MapSource::library));
    // Counted back from the end: one byte of format, two of counts, two of rules and three of
    // practice make eight, so the source is the ninth. Wrapping the changed body again gives it a
    // fresh checksum, so the field check is what refuses it.
    body[body.size() - 9] = 3;
    EXPECT_TRUE(
        refused_with(decode_replay(file_of_body(body)), "damaged: where its map was played from (3) is unknown"));
}

TEST(ReplayFileTest, NoChangedBitGoesUnnoticed)
{
    // Whatever bit of a file is changed, the file is refused or still holds the very same replay (a bit of
    // the packing's own header may change nothing that matters): never a different play.
    Replay replay = tiny_replay();
    // Adds a fraction and a negative value, so flipped bits also meet a steering input and not
    // just a press and its release.
    replay.inputs.push_back({2, 0.25f, ReplayAction::steer, -0.5f});
    const Bytes good = encode_replay(replay);
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bytes = good;
            // Exclusive or with a single set bit flips that bit and no other. The file is copied
            // afresh for each one, so changes do not add up.
            bytes[at] ^= static_cast<uint8_t>(1 << bit);
            const ReplayRead read = decode_replay(bytes);
            if (read.ok()) {
                EXPECT_TRUE(same_bits(*read.replay, replay)) << "byte " << at << ", bit " << bit;
            } else {
                // A refusal with no reason would leave the player with nothing to read.
                EXPECT_FALSE(read.reason.empty()) << "byte " << at << ", bit " << bit;
            }
        }
    }
}

TEST(ReplayFileNameTest, TheTimePlayedAndASafeTitle)
{
    const std::string long_title(300, 'a');
    // Three bytes a character: the cut at 100 bytes would split the 34th.
    std::string notes;
    // Forty characters make 120 bytes. The cut at 100 has to fall back to 33 whole characters, or
    // 99 bytes.
    for (int i = 0; i < 40; ++i) {
        notes += "音";
    }
    struct Case {
        std::string title;
        std::string played_at;
        std::string name;
    };
    // The time loses its T and Z, and its colons become dashes. In the title each unfit byte
    // becomes one underscore. Leading dots do too, but later ones stay: "../../etc/passwd" gives
    // two underscores for its first dots, one for the slash, and then keeps the next two dots.
    // With neither time nor title the name falls back to "replay".
    const Case cases[] = {
        {"Title [Hard]", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 Title [Hard].zrp"},
        {"AC/DC \\ Live", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 AC_DC _ Live.zrp"},
        {"Why? <Because> \"Yes\": a|b*", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 Why_ _Because_ _Yes__ a_b_.zrp"},
        {"Tab\there\nand\x7f", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 Tab_here_and_.zrp"},
        {"..hidden", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 __hidden.zrp"},
        {"  spaced  ", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 spaced.zrp"},
        {"Caf\xe9", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 Caf_.zrp"},
        {"Zoë 🎵", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 Zoë 🎵.zrp"},
        {long_title, "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 " + std::string(100, 'a') + ".zrp"},
        {notes, "2026-12-17T15:04:05Z", "2026-12-17 15-04-05 " + notes.substr(0, 99) + ".zrp"},
        // Without a time played, the title leads and no dot may lead it.
        {".hidden", "", "_hidden.zrp"},
        {"../../etc/passwd", "not a time", "___.._etc_passwd.zrp"},
        {"", "2026-12-17T15:04:05Z", "2026-12-17 15-04-05.zrp"},
        {"", "", "replay.zrp"},
    };
    for (const Case& c : cases) {
        Replay replay = tiny_replay();
        replay.map_title = c.title;
        replay.played_at = c.played_at;
        EXPECT_EQ(replay_file_name(replay), c.name) << c.title;
    }
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    // Throws when the folder is missing, which fails the test that asked. The order of entries is
    // not defined, hence the sort before returning.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplayFileWriteTest, AReplayIsWrittenWholeOrNotAtAll)
{
    ScratchDir scratch;
    const fs::path folder = scratch.path() / "replays";
    const fs::path file = folder / "play.zrp";
    std::string error;
    ASSERT_TRUE(write_replay_file(file, tiny_replay(), &error)) << error;
    Replay second = tiny_replay();
    // The score tells the two plays apart when the file is read again: 99 means the second write
    // replaced the first.
    second.score = 99;
    ASSERT_TRUE(write_replay_file(file, second, &error)) << error;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"play.zrp"}) << "no temporary file stays";
    ASSERT_TRUE(read_replay_file(file).ok());
    EXPECT_EQ(read_replay_file(file).replay->score, 99);

    // A faulty replay is not written, and the file it would have replaced stays.
    Replay faulty = tiny_replay();
    // Not a number, so the replay is refused before it can take the place of the file with score
    // 99.
    faulty.song_times[0] = std::nanf("");
    error.clear();
    EXPECT_FALSE(write_replay_file(file, faulty, &error));
    EXPECT_NE(error.find("the song time of step 0 is not a finite number"), std::string::npos) << error;
    EXPECT_EQ(read_replay_file(file).replay->score, 99);

    // A folder that cannot be made (a file is in its place) is an error, not a crash.
    std::ofstream(scratch.path() / "not-a-folder") << "x";
    error.clear();
    // The path leads through a regular file, so the folder for the replay cannot be created.
    EXPECT_FALSE(write_replay_file(scratch.path() / "not-a-folder" / "play.zrp", tiny_replay(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

TEST(ReplayFileWriteTest, ATitleOrNameNoReplayCanHoldIsMendedAndTheReplayWritten)
{
    ScratchDir scratch;
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    // Three bytes a character: the cut at 1,024 bytes would split the 342nd.
    std::string notes;
    // Four hundred characters make 1,200 bytes; 341 whole ones fit in 1,024 and take 1,023.
    for (int i = 0; i < 400; ++i) {
        notes += "音";
    }
    struct Case {
        std::string what;
        std::string title;
        std::string player;
        std::string title_read;
        std::string player_read;
    };
    // Each byte that is not UTF-8 becomes one replacement character, so the three bad bytes
    // between "a" and "b" give three of them. Each control character becomes a space. A player's
    // name is cut at 64 bytes: "Ines", a space and 59 letters. The title with a NUL is built with
    // its length, 15, because a plain literal would end at the NUL.
    const Case cases[] = {
        {"a Latin-1 title", "Caf\xe9 [Hard]", "Ines", "Caf" + fffd + " [Hard]", "Ines"},
        {"a title cut inside a character", "Zo\xc3", "", "Zo" + fffd, ""},
        {"an overlong form and a stray continuation byte",
         "a\xc0\xaf\x80"
         "b",
         "", "a" + fffd + fffd + fffd + "b", ""},
        {"a NUL, a tab, a line feed and DEL", std::string("Title\0[Hard]\t\n\x7f", 15), "", "Title [Hard]   ", ""},
        {"a title of 2,000 bytes", std::string(2000, 'a'), "", std::string(1024, 'a'), ""},
        {"a long title of three-byte characters", notes, "", notes.substr(0, 1023), ""},
        {"a player's name with a line feed, too long", "Title", "Ines\n" + std::string(100, 'x'), "Title",
         "Ines " + std::string(59, 'x')},
        {"a player's name not UTF-8", "Title", "In\xe8s", "Title", "In" + fffd + "s"},
    };
    for (const Case& c : cases) {
        Replay replay = tiny_replay();
        replay.map_title = c.title;
        replay.player_name = c.player;
        const fs::path file = scratch.path() / "mended.zrp";
        std::string error;
        ASSERT_TRUE(write_replay_file(file, replay, &error)) << c.what << ": " << error;
        const ReplayRead read = read_replay_file(file);
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.reason;
        EXPECT_EQ(read.replay->map_title, c.title_read) << c.what;
        EXPECT_EQ(read.replay->player_name, c.player_read) << c.what;
        // The rest of the play as it was.
        replay.map_title = c.title_read;
        // With the mended texts put into the original, the comparison below covers everything else
        // in the play.
        replay.player_name = c.player_read;
        EXPECT_TRUE(same_bits(*read.replay, replay)) << c.what;
    }
}

TEST(ReplayFileWriteTest, AFullDiskLeavesNoFileBehind)
{
    SmallTmpfs disk(1 << 20);
    // Mounting a file system may not be allowed where the tests run, and then the test is skipped,
    // not failed.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why_not();
    }
    // Filled before the write, so that the replay runs out of room.
    disk.fill();
    std::string error;
    EXPECT_FALSE(write_replay_file(disk.path() / "play.zrp", sample_replay(), &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    for (const std::string& name : names_in(disk.path())) {
        // Looks for the name anywhere in an entry, so a temporary file named after the replay
        // would be noticed as well.
        EXPECT_EQ(name.find("play.zrp"), std::string::npos) << name;
    }
}

TEST(ReplayFileReadTest, WhatIsNotAReplayFileIsRefusedWithoutReadingIt)
{
    ScratchDir scratch;
    // Reading this one whole would take gigabytes: it is refused on its size.
    const fs::path huge = scratch.path() / "huge.zrp";
    std::ofstream(huge).put('Z');
    // Makes the file 16 GiB long without writing the bytes. The number is widened before the shift
    // because 16 << 30 does not fit in an int.
    fs::resize_file(huge, uintmax_t{16} << 30);
    // A pipe nobody writes to would keep a reader waiting for ever.
    const fs::path pipe = scratch.path() / "pipe.zrp";
    // Opening a pipe for reading normally blocks until someone opens it for writing, so the reader
    // has to find out what the path is first. A failure here would show as a test that hangs.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        fs::path file;
        std::string reason;
    };
    // The first size is 16 * 2^30 = 17179869184. The scratch folder itself stands for a path that
    // exists but is no file.
    const Case cases[] = {
        {huge, "too large: 17179869184 bytes, more than a replay's 8 MB"},
        {pipe, "not a file"},
        {scratch.path(), "not a file"},
        {scratch.path() / "missing.zrp", "cannot be read: No such file or directory"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(refused_with(read_replay_file(c.file), c.reason)) << c.file;
    }
}

} // namespace
