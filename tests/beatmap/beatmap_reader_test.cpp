/*
 * Checks how beatmap text becomes a `Beatmap` record and how a `BeatTimeline` is derived from that
 * record. Most tests are tables: a small file goes through `parse_beatmap`, and the resulting
 * fields, the echoed text or the error message are compared with the row. The same reader is run
 * under two sets of rules, the stricter default and `BeatmapRules::library`, which passes over
 * comments and accepts shorter timing points. Standard output is captured around many of the
 * parses, because the reader echoes lines it does not take into a section. The `SharedBeatmap`
 * tests repeat the checks on real files and are skipped where those are absent.
 */
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "beatmap/beat_timeline.h"
#include "beatmap/beatmap_reader.h"
#include "support/std_capture.h"

namespace {

// The outcome of one parse: the record, and in `echoed` the text written to standard output
// meanwhile.
struct Parsed {
    Beatmap beatmap;
    std::string echoed;
};

Parsed parse_text(const std::string& text)
{
    std::istringstream stream(text);
    // The capture has to start before the parse, or the echoed lines would go to the test's own
    // output and be missing from `echoed`.
    StdCapture out(STDOUT_FILENO);
    Beatmap beatmap = parse_beatmap(stream);
    return {std::move(beatmap), out.finish()};
}

const std::string header = "osu file format v14\n\n";

// One row per reading rule: a small file and what must come out of it.
struct Rule {
    const char* rule;
    std::string file;
    std::function<void(const Parsed&)> check;
};

TEST(BeatmapReader, ReadingRules)
{
    const Rule rules[] = {
        {"key-value parsing: first colon, trimmed values, case, booleans, leading-space keys ignored",
         header + "[General]\nAudioFilename: a:b:c.mp3 \nAudioLeadIn:   500  \nCountdown: 2\nLetterboxInBreaks: 0\n"
                  " Mode: 3\nmode: 4\nStackLeniency: 0.7\nUnknownKey: 9\n// comment\n\nWidescreenStoryboard:1\n",
         [](const Parsed& p) {
             const GeneralInfo& g = p.beatmap.generalInfo;
             EXPECT_EQ(g.audioFilename, "a:b:c.mp3");
             EXPECT_EQ(g.audioLeadIn, 500);
             // The file says 2, so a number other than 1 also reads as true.
             EXPECT_TRUE(g.countdown);
             EXPECT_FALSE(g.letterboxInBreaks);
             // " Mode: 3" begins with a space and "mode: 4" is in lower case, so neither reaches
             // the field and it keeps its default.
             EXPECT_EQ(g.mode, 0) << "keys must start the line and match case";
             EXPECT_FLOAT_EQ(g.stackLeniency, 0.7f);
             EXPECT_TRUE(g.widescreenStoryboard);
         }},
        {"a value holding colons keeps them; integers read their leading number",
         header + "[Editor]\nTimelineZoom: 1.4\nBookmarks: 1000, 2000,3000\n"
                  "[Metadata]\nTitle:Re: Start: Now\nTags:a b c\nBeatmapID:1234:rest\n",
         [](const Parsed& p) {
             EXPECT_EQ(p.beatmap.metadata.title, "Re: Start: Now");
             EXPECT_EQ(p.beatmap.metadata.tags, "a b c");
             EXPECT_EQ(p.beatmap.metadata.beatmapId, 1234);
             // 1.4 read as an integer stops at the point and gives 1, just as "1234:rest" above
             // gives 1234.
             EXPECT_EQ(p.beatmap.editor.timelineZoom, 1);
             // The space before 2000 does no harm: white space in front of a number is accepted.
             EXPECT_EQ(p.beatmap.editor.bookmarks, (std::vector<int32_t>{1000, 2000, 3000}));
         }},
        {"an empty bookmark list", header + "[Editor]\nBookmarks:\nBeatDivisor: 4\n",
         [](const Parsed& p) {
             EXPECT_TRUE(p.beatmap.editor.bookmarks.empty());
             EXPECT_EQ(p.beatmap.editor.beatDivisor, 4);
         }},
        {"timing points with 7 or 8 fields; a decimal time keeps its integer part",
         header + "[TimingPoints]\n956.7,329.67,4,2,0,60,1\n20736,-100,4,2,0,65,0,1\n",
         [](const Parsed& p) {
             ASSERT_EQ(p.beatmap.timingPoints.size(), 2u);
             const TimingPoint& a = p.beatmap.timingPoints[0];
             // The decimal part is dropped, not rounded: 956.7 gives 956, not 957.
             EXPECT_EQ(a.time, 956);
             EXPECT_FLOAT_EQ(a.beatLength, 329.67f);
             EXPECT_EQ(a.volume, 60);
             EXPECT_TRUE(a.uninherited);
             // The first row has seven fields and so no effects field, which reads as false. The
             // second row's eighth field is 1 and reads as true.
             EXPECT_FALSE(a.effects);
             EXPECT_FALSE(p.beatmap.timingPoints[1].uninherited);
             EXPECT_TRUE(p.beatmap.timingPoints[1].effects);
         }},
        {"combo colours with spaces around the colon count; slider colours do not",
         header + "[Colours]\nCombo1 : 255,128,0\nSliderTrackOverride : 1,2,3\nCombo2: 1, 2, 3, 4\n",
         [](const Parsed& p) {
             // The section has three lines, but SliderTrackOverride adds no entry, so index 1 is
             // Combo2. Its fourth number, 4, is ignored and blue stays 3.
             ASSERT_EQ(p.beatmap.colours.size(), 2u);
             EXPECT_EQ(p.beatmap.colours[0].r, 255);
             EXPECT_EQ(p.beatmap.colours[0].g, 128);
             EXPECT_EQ(p.beatmap.colours[0].b, 0);
             EXPECT_EQ(p.beatmap.colours[1].b, 3);
         }},
        {"hit-object kinds by the first set bit; no known bit gives an all-zero record",
         header + "[HitObjects]\n"
                  "10,20,100,1,2,0:0:0:0:\n11,20,200,5,0\n12,20,300,21,0\n"
                  "13,20,400,2,0,L|1:2,1,90\n14,20,500,6,0,B|1:2,3,45.5\n"
                  "15,20,600,8,0,900\n16,20,700,12,0,1000\n17,20,800,128,0,1435:0:0:0:0:\n"
                  "18,20,900,4,0\n19,20,950,0,0\n",
         [](const Parsed& p) {
             ASSERT_EQ(p.beatmap.hitObjects.size(), 10u);
             // The type is the fourth field and is tested bit by bit: 5 and 21 hold bit 1, 6 holds
             // bit 2 and 12 holds bit 8, so the extra bits do not change the kind. Types 4 and 0
             // hold no kind bit. Their rows still take a place in the list, but as blank records,
             // so their times are 0 and not 900 and 950.
             const int times[] = {100, 200, 300, 400, 500, 600, 700, 800, 0, 0};
             for (size_t i = 0; i < 10; ++i) {
                 EXPECT_EQ(p.beatmap.hitObjects[i].time, times[i]) << i;
             }
             EXPECT_EQ(p.beatmap.hitObjects[0].hitSound, 2);
             // The type is kept whole, extra bits included: 6 stays 6 and is not cut down to the 2
             // that chose the kind.
             EXPECT_EQ(p.beatmap.hitObjects[4].type, 6);
             EXPECT_EQ(p.beatmap.hitObjects[7].x, 17);
             EXPECT_EQ(p.beatmap.hitObjects[8].x, 0);
             EXPECT_EQ(p.beatmap.hitObjects[8].type, 0);
             EXPECT_EQ(p.beatmap.hitObjects[0].filename, "");
         }},
        {"the first line is discarded even when it is a header",
         "[General]\nAudioFilename: lost.mp3\n[Metadata]\nTitle: kept\n",
         [](const Parsed& p) {
             EXPECT_EQ(p.beatmap.generalInfo.audioFilename, "");
             EXPECT_EQ(p.beatmap.metadata.title, "kept");
             // With [General] gone as the first line, its key stands outside any section and is
             // echoed. The second line break comes after [Metadata], which runs to the end of the
             // file.
             EXPECT_EQ(p.echoed, "AudioFilename: lost.mp3\n\n");
         }},
        {"CR line ends; unknown sections and blank lines are echoed",
         "osu file format v14\r\n\r\n[General]\r\nMode: 1\r\n\r\n[Events]\r\n0,0,\"bg.jpg\"\r\n\r\n"
         "[HitObjects]\r\n1,2,3,1,0\r\n",
         [](const Parsed& p) {
             EXPECT_EQ(p.beatmap.generalInfo.mode, 1);
             ASSERT_EQ(p.beatmap.hitObjects.size(), 1u);
             EXPECT_EQ(p.beatmap.hitObjects[0].time, 3);
             // In order: the blank second line, the unknown section with its row, the blank line
             // before [HitObjects], and a last line break after the section that runs to the end
             // of the file. The blank line after "Mode: 1" is taken by [General] and not echoed.
             // No carriage return is left in the text.
             EXPECT_EQ(p.echoed, "\n[Events]\n0,0,\"bg.jpg\"\n\n\n");
         }},
        {"a header right after a header: empty section, next header read in the same pass",
         header + "[TimingPoints]\n[Colours]\nCombo1: 1,2,3\n",
         [](const Parsed& p) {
             EXPECT_TRUE(p.beatmap.timingPoints.empty());
             // The header that ended the empty section must not be lost, or Combo1 would be echoed
             // instead of read.
             EXPECT_EQ(p.beatmap.colours.size(), 1u);
         }},
        {"a section placed before an earlier one in the fixed order: the later one is echoed, not read",
         header + "[Colours]\nCombo1: 1,2,3\n[TimingPoints]\n1,2,3,4,5,6,1\n",
         [](const Parsed& p) {
             EXPECT_EQ(p.beatmap.colours.size(), 1u);
             EXPECT_TRUE(p.beatmap.timingPoints.empty());
             // The leading line break is the blank second line. Here the file ends on echoed lines
             // rather than inside a section, so no extra line break follows.
             EXPECT_EQ(p.echoed, "\n[TimingPoints]\n1,2,3,4,5,6,1\n");
         }},
        {"a second occurrence of a section replaces the first",
         header + "[Metadata]\nTitle: one\nArtist: a\n[Events]\n[Metadata]\nTitle: two\n",
         [](const Parsed& p) {
             EXPECT_EQ(p.beatmap.metadata.title, "two");
             // The first occurrence's artist is gone as well: the whole record is replaced, not
             // merged key by key.
             EXPECT_EQ(p.beatmap.metadata.artist, "");
         }},
    };
    for (const Rule& rule : rules) {
        // Names the rule in a failure message, since the expectations sit in lambdas far from this
        // loop. An ASSERT that fails in a lambda returns from that lambda only, so the rows after
        // it still run.
        SCOPED_TRACE(rule.rule);
        rule.check(parse_text(rule.file));
    }
}

// Malformed numbers and missing fields raise the conversion's errors, naming the file line.
TEST(BeatmapReader, ErrorsNameTheLine)
{
    struct Case {
        std::string file;
        bool out_of_range; // otherwise invalid argument
        std::string line;
    };
    const Case cases[] = {
        {header + "[General]\nAudioLeadIn: soon\n", false, "line 4:"},
        {header + "[Difficulty]\nHPDrainRate: 1e99\n", true, "line 4:"},
        {header + "[General]\nAudioLeadIn: 99999999999\n", true, "line 4:"},
        {header + "[TimingPoints]\n1,2,3,4,5,6,1\n\n7,8,9,1,1,1,1\n", true, "line 5:"},
        {header + "[TimingPoints]\n\n\n1,2,3,4,5,6\n", true, "line 6:"},
        {header + "[Colours]\nCombo1 255,0,0\n", true, "line 4:"},
        {header + "[Colours]\nCombo1: 255,x,0\n", false, "line 4:"},
        {header + "[HitObjects]\n1,2,3,1,0\n// a comment\n", true, "line 5:"},
        {header + "[HitObjects]\n1,2,3,2,0,L|1:1,1\n", true, "line 4:"},
        {header + "[HitObjects]\n1,2,3,8,0\n", true, "line 4:"},
        {header + "[HitObjects]\n1,2,x,1,0\n", false, "line 4:"},
        {header + "[Editor]\nBookmarks: 1,,2\n", false, "line 4:"},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.file);
        // Keeps the echoed lines out of the test log. The captured text itself is not looked at
        // here.
        StdCapture out(STDOUT_FILENO);
        try {
            parse_beatmap(stream);
            // Reached only when nothing was thrown. It records the failure without throwing, so
            // the handlers below do not see it.
            ADD_FAILURE() << "no error for: " << c.file;
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.out_of_range) << c.file << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.out_of_range) << c.file << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
        }
    }
}

// A player's map is read as the format's own clients read it; the built-in songs' maps keep every line an
// entry with all its fields.
TEST(BeatmapReader, LibraryRulesReadWhatTheFormatsClientsRead)
{
    struct Case {
        const char* what;
        std::string file;
        const char* built_in_error; // the line the built-in rules refuse
        size_t timing_points;
        size_t hit_objects;
    };
    const Case cases[] = {
        {"six-field timing points of an older version",
         "osu file format v5\n\n[TimingPoints]\n0,500,4,2,1,60\n4000,-100,3,1,0,80\n\n[HitObjects]\n1,2,3,1,0\n",
         "line 4:", 2, 1},
        {"comment lines among the hit objects",
         header + "[HitObjects]\n// Hit circles\n1,2,3,1,0\n\n  // on slider ends\n4,5,6,1,0\n", "line 4:", 0, 2},
        {"comment and blank lines among the timing points",
         header + "[TimingPoints]\n//red lines\n0,500,4,2,1,60,1,0\n\n100,-50,4,2,1,60,0,0\n", "line 4:", 2, 0},
        {"comment and blank lines among the colours",
         header + "[Colours]\n// Combo1: 0,0,0\nCombo1: 1,2,3\n\nCombo2: 4,5,6\n", "line 6:", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream strict(c.file);
        try {
            parse_beatmap(strict, nullptr);
            ADD_FAILURE() << "the built-in rules read it";
        } catch (const std::logic_error& e) {
            // `logic_error` is the base of both `out_of_range` and `invalid_argument`, so only the
            // line is checked here, not the kind of error.
            EXPECT_EQ(std::string(e.what()).rfind(c.built_in_error, 0), 0u) << e.what();
        }
        // A stream of its own, since the strict parse has already used up part of the first one.
        std::istringstream library(c.file);
        const Beatmap b = parse_beatmap(library, nullptr, BeatmapRules::library);
        EXPECT_EQ(b.timingPoints.size(), c.timing_points);
        EXPECT_EQ(b.hitObjects.size(), c.hit_objects);
    }

    // A timing point's fields after its beat length take the format's defaults where they are left out.
    const TimingPoint six = parse_timing_point("4000,-100,3,1,2,80", BeatmapRules::library);
    EXPECT_EQ((std::vector<int>{six.time, six.meter, six.sampleSet, six.sampleIndex, six.volume}),
              (std::vector<int>{4000, 3, 1, 2, 80}));
    EXPECT_FLOAT_EQ(six.beatLength, -100.f);
    // The flag is left out of the text and takes its default. The negative beat length does not
    // turn the point into an inherited one.
    EXPECT_TRUE(six.uninherited);
    EXPECT_FALSE(six.effects);
    const TimingPoint two = parse_timing_point("12,345.5", BeatmapRules::library);
    // Two fields are the least a timing point can have. The rest become meter 4, sample set 0,
    // sample index 0 and volume 100.
    EXPECT_EQ((std::vector<int>{two.time, two.meter, two.sampleSet, two.sampleIndex, two.volume}),
              (std::vector<int>{12, 4, 0, 0, 100}));
    EXPECT_FLOAT_EQ(two.beatLength, 345.5f);
    EXPECT_TRUE(two.uninherited);
    EXPECT_FALSE(two.effects);

    // What every version has is still needed, and a malformed number is still refused.
    struct Malformed {
        std::string file;
        bool out_of_range; // otherwise invalid argument
        const char* line;
    };
    const Malformed malformed[] = {
        {header + "[TimingPoints]\n// one field\n1000\n", true, "line 5:"},
        {header + "[TimingPoints]\n1000,x\n", false, "line 4:"},
        {header + "[TimingPoints]\n1000,500,4,x\n", false, "line 4:"},
        {header + "[HitObjects]\n\n// a comment\n1,2,3\n", true, "line 6:"},
        {header + "[HitObjects]\n1,2,x,1,0\n", false, "line 4:"},
        {header + "[Colours]\n// a comment\nCombo1: 255,x,0\n", false, "line 5:"},
    };
    for (const Malformed& m : malformed) {
        std::istringstream stream(m.file);
        try {
            parse_beatmap(stream, nullptr, BeatmapRules::library);
            ADD_FAILURE() << "no error for: " << m.file;
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(m.out_of_range) << m.file << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(m.line, 0), 0u) << e.what();
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(m.out_of_range) << m.file << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(m.line, 0), 0u) << e.what();
        }
    }
}

// A hostile file's megabyte line is quoted by its start only, cut between characters.
TEST(BeatmapReader, ErrorsQuoteTheStartOfALongLine)
{
    // A megabyte for one field, far past the 200 bytes that a message quotes.
    const std::string xs(1'000'000, 'x');
    const std::string digits(1'000'000, '9');
    std::string accents;
    // Each round adds two bytes, one "é" in UTF-8, so a cut at an odd offset would split a
    // character.
    while (accents.size() < 1'000'000) {
        accents += "\xC3\xA9";
    }
    struct Case {
        std::string line;
        std::string error;
    };
    // Each quote holds at most 200 bytes before the dots. The message quotes the field first and
    // then its line, where "1,2," takes 4 bytes and leaves 196 for the long field. With accents,
    // "a" and 198 bytes make 199, and "1,2,3,8,0,a" and 188 bytes make 199 too: the 200th byte
    // would be the first half of an "é", so it is dropped.
    const Case cases[] = {
        {"1,2," + xs + ",1,0",
         "line 4: no number in \"" + xs.substr(0, 200) + "...\" in \"1,2," + xs.substr(0, 196) + "...\""},
        {"1,2," + digits + ",1,0", "line 4: number out of range \"" + digits.substr(0, 200) + "...\" in \"1,2," +
                                       digits.substr(0, 196) + "...\""},
        // Both quotes would end inside an "é".
        {"1,2,3,8,0,a" + accents, "line 4: no number in \"a" + accents.substr(0, 198) + "...\" in \"1,2,3,8,0,a" +
                                      accents.substr(0, 188) + "...\""},
    };
    for (const Case& c : cases) {
        std::istringstream stream(header + "[HitObjects]\n" + c.line + "\n");
        StdCapture out(STDOUT_FILENO);
        try {
            parse_beatmap(stream);
            ADD_FAILURE() << "no error for a line of " << c.line.size() << " bytes";
        } catch (const std::exception& e) {
            // The whole message is compared, so a longer quote or a cut at another byte fails.
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(BeatmapReader, TrimAndSplit)
{
    // The two high bytes are a no-break space in UTF-8. Trimming takes the space and line break
    // after them and must stop there, or half a character could be cut off.
    std::string text = " \t\r\n\v\fab c\xC2\xA0 \n";
    trim(text);
    EXPECT_EQ(text, "ab c\xC2\xA0") << "bytes above 0x7f are not white space";
    // An empty part inside the text is kept, but a separator at the very end adds none. Code that
    // counts fields sees three here, not four.
    EXPECT_EQ(split("a,,b,", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split(",a", ','), (std::vector<std::string>{"", "a"}));
    // Empty text gives no parts at all, not a single empty one.
    EXPECT_TRUE(split("", ',').empty());
    // Splitting leaves the spaces on the parts, so a caller that wants them gone has to trim.
    EXPECT_EQ(split(" a , b", ','), (std::vector<std::string>{" a ", " b"}));
}

// Four objects sit at the middle of the left, top, right and bottom edges and the fifth at the
// centre, which gives directions 1, 2, 3, 4 and, for the centre, 1.
TEST(BeatTimeline, DeltasAndDirections)
{
    Beatmap beatmap;
    for (const auto& [x, y, time] : std::vector<std::tuple<int, int, int>>{
             {0, 192, 1000}, {256, 0, 1500}, {512, 192, 1500}, {256, 384, 1200}, {256, 192, 2000}}) {
        HitObject object;
        object.x = x;
        object.y = y;
        object.time = time;
        beatmap.hitObjects.push_back(object);
    }
    const BeatTimeline timeline(beatmap);
    ASSERT_EQ(timeline.beats.size(), 5u);
    // A delta is the object's time less that of the object before it, with 0 before the first:
    // 1000 - 0, 1500 - 1000, 1500 - 1500, 1200 - 1500, 2000 - 1200. Objects are taken in list
    // order without sorting, so a delta can be negative.
    const float deltas[] = {1000.f, 500.f, 0.f, -300.f, 800.f};
    const int directions[] = {1, 2, 3, 4, 1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(timeline.beats[i].delta, deltas[i]) << i;
        EXPECT_EQ(timeline.beats[i].direction, directions[i]) << i;
        EXPECT_FALSE(timeline.beats[i].spawned);
        EXPECT_EQ(timeline.beats[i].aux, 0.f);
    }

    // On the diagonals: d = 0 gives 2 above the centre and 3 below; e = 0 gives 1 left and 2 right.
    // (x, y) with nx == ny: (64 + x) / 640 == (48 + y) / 480.
    EXPECT_EQ(beat_direction(128, 96), 2);
    // (64 + 384) / 640 and (48 + 288) / 480 are both 0.7, so the point lies exactly on the first
    // diagonal, past the centre.
    EXPECT_EQ(beat_direction(384, 288), 3);
    // Here the two shares are 0.3 and 0.7, which add up to 1: the other diagonal. The next point
    // has 0.7 and 0.3.
    EXPECT_EQ(beat_direction(128, 288), 1);
    EXPECT_EQ(beat_direction(384, 96), 2);

    // Extreme times still give the plain difference, without overflow.
    beatmap.hitObjects = {HitObject{}, HitObject{}};
    // The lowest 32-bit integer. It is written as a subtraction because 2147483648 does not fit in
    // an int before the minus sign is applied.
    beatmap.hitObjects[0].time = -2147483647 - 1;
    beatmap.hitObjects[1].time = 2147483647;
    const BeatTimeline extreme(beatmap);
    // 2147483647 - (-2147483648) is 4294967295, too large for 32-bit signed arithmetic, so the
    // subtraction needs a wider type. As a float, both sides round to the same value.
    EXPECT_EQ(extreme.beats[1].delta, 4294967295.f);
}

// The community's files, read in place.
class SharedBeatmap : public testing::Test {
protected:
    static std::string path(const std::string& name) { return std::string(ZYNDRA_SHARED_BEATMAPS) + "/" + name; }
    // A skip in `SetUp` keeps the test body from running. Only comments.osu is looked for; the
    // other files are taken to be there with it.
    void SetUp() override
    {
        if (!std::ifstream(path("comments.osu")).good()) {
            GTEST_SKIP() << "no shared beatmaps at " << ZYNDRA_SHARED_BEATMAPS;
        }
    }
    // Does not check that the file opened. A wrong name gives the default record, so the callers'
    // expectations on its contents fail instead.
    static Parsed parse_file(const std::string& name)
    {
        std::ifstream file(path(name));
        StdCapture out(STDOUT_FILENO);
        Beatmap beatmap = parse_beatmap(file);
        return {std::move(beatmap), out.finish()};
    }
};

TEST_F(SharedBeatmap, AFullVersion14MapWithCrlfLineEnds)
{
    const Parsed p = parse_file("Soleily - Renatus (Gamu) [Insane].osu");
    const Beatmap& b = p.beatmap;
    EXPECT_EQ(b.generalInfo.audioFilename, "03. Renatus - Soleily 192kbps.mp3");
    EXPECT_EQ(b.generalInfo.previewTime, 164471);
    EXPECT_EQ(b.generalInfo.sampleSet, "Soft");
    EXPECT_FLOAT_EQ(b.editor.distanceSpacing, 1.8f);
    // The size is asserted first because `front` and `back` on an empty list are undefined. The
    // same holds for the indexed lists below.
    ASSERT_EQ(b.editor.bookmarks.size(), 22u);
    EXPECT_EQ(b.editor.bookmarks.front(), 11505);
    EXPECT_EQ(b.editor.bookmarks.back(), 209306);
    EXPECT_EQ(b.editor.timelineZoom, 2);
    EXPECT_EQ(b.metadata.title, "Renatus");
    EXPECT_EQ(b.metadata.artist, "Soleily");
    EXPECT_EQ(b.metadata.version, "Insane");
    EXPECT_EQ(b.metadata.beatmapId, 557821);
    EXPECT_EQ(b.metadata.beatmapSetId, 241526);
    EXPECT_FLOAT_EQ(b.difficulty.hpDrainRate, 6.5f);
    EXPECT_FLOAT_EQ(b.difficulty.sliderMultiplier, 1.8f);
    ASSERT_FALSE(b.timingPoints.empty());
    EXPECT_EQ(b.timingPoints[0].time, 956);
    EXPECT_TRUE(b.timingPoints[0].uninherited);
    ASSERT_EQ(b.colours.size(), 7u);
    EXPECT_EQ(b.colours[0].r, 142);
    EXPECT_EQ(b.colours[6].b, 100) << "a fourth component is ignored";
    ASSERT_EQ(b.hitObjects.size(), 897u);
    EXPECT_EQ(b.hitObjects.front().time, 956);
    EXPECT_EQ(b.hitObjects.front().type, 6);
    EXPECT_EQ(b.hitObjects.back().time, 206751);
    EXPECT_EQ(b.hitObjects.back().type, 12);
    EXPECT_EQ(p.echoed.rfind("\n[Events]\n//Background and Video events\n", 0), 0u) << p.echoed;

    const BeatTimeline timeline(b);
    ASSERT_EQ(timeline.beats.size(), 897u);
    EXPECT_EQ(timeline.beats[0].delta, 956.f);
    EXPECT_EQ(timeline.beats[0].direction, 1); // (192, 168)
    EXPECT_EQ(timeline.beats[1].direction, 2); // (304, 56)
    // The second object comes 329 ms after the first, at 1285.
    EXPECT_EQ(timeline.beats[1].delta, 329.f);
    // The centre lies on both diagonals at once, and that tie gives 1.
    EXPECT_EQ(timeline.beats.back().direction, 1); // the spinner at the centre
}

TEST_F(SharedBeatmap, AManiaMapWithHoldNotesAndNoFinalLineBreak)
{
    const Parsed p = parse_file("sample-beatmap-mania.osu");
    const Beatmap& b = p.beatmap;
    EXPECT_EQ(b.generalInfo.mode, 3);
    EXPECT_EQ(b.generalInfo.sampleSet, "Normal");
    EXPECT_FLOAT_EQ(b.difficulty.sliderMultiplier, 3.6f);
    ASSERT_EQ(b.timingPoints.size(), 2u);
    EXPECT_FALSE(b.timingPoints[1].uninherited);
    EXPECT_FLOAT_EQ(b.timingPoints[1].beatLength, -50.f);
    ASSERT_EQ(b.hitObjects.size(), 19u);
    // A hold note keeps its type of 128 and, like other kinds, its start as the time.
    EXPECT_EQ(b.hitObjects[4].type, 128);
    EXPECT_EQ(b.hitObjects[4].time, 729);
    EXPECT_EQ(b.hitObjects.back().time, 2494);

    const BeatTimeline timeline(b);
    const int directions[] = {1, 1, 3, 3, 3, 3, 1, 1, 1};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(timeline.beats[i].direction, directions[i]) << i;
    }
    // Index 10 has the same time as index 9. Notes struck together stay separate beats with no
    // time between them.
    EXPECT_EQ(timeline.beats[10].delta, 0.f) << "chords share a time";
}

TEST_F(SharedBeatmap, CommentLinesInListSectionsAreErrors)
{
    // An old-format map whose hit objects are interleaved with comment lines, and a colours section with a
    // blank line between its entries: the reader does not forgive either.
    struct Case {
        const char* file;
        const char* line;
    };
    // No rules are passed below, so both files are read under the stricter default. Only
    // `out_of_range` is caught; another kind of exception would leave the loop and fail the test.
    for (const Case& c : {Case{"old-stacking.osu", "line 15:"}, Case{"comments.osu", "line 8:"}}) {
        std::ifstream file(path(c.file));
        StdCapture out(STDOUT_FILENO);
        try {
            parse_beatmap(file);
            ADD_FAILURE() << c.file << " read without error";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << c.file << ": " << e.what();
        }
    }
}

TEST_F(SharedBeatmap, CommentLinesInListSectionsAreReadAsTheFormatsClientsReadThemInLibraryMaps)
{
    struct Case {
        const char* file;
        size_t colours;
        size_t hit_objects;
    };
    // The same two files as in the test above. An error thrown by the library rules is not caught
    // and would fail the test.
    for (const Case& c : {Case{"old-stacking.osu", 0, 19}, Case{"comments.osu", 1, 0}}) {
        std::ifstream file(path(c.file));
        const Beatmap b = parse_beatmap(file, nullptr, BeatmapRules::library);
        EXPECT_EQ(b.colours.size(), c.colours) << c.file;
        EXPECT_EQ(b.hitObjects.size(), c.hit_objects) << c.file;
    }
}

TEST(BeatmapReaderFiles, AFileThatCannotBeOpenedGivesTheDefaultRecordSilently)
{
    std::ifstream missing("/nonexistent/zyndra/map.osu");
    // The lambda ends the capture before the expectations run, so their messages reach the real
    // standard output.
    const Parsed p = [&] {
        StdCapture out(STDOUT_FILENO);
        Beatmap beatmap = parse_beatmap(missing);
        return Parsed{std::move(beatmap), out.finish()};
    }();
    EXPECT_EQ(p.echoed, "");
    EXPECT_TRUE(p.beatmap.hitObjects.empty());
    EXPECT_EQ(p.beatmap.metadata.title, "");
    // A timeline can be built from a record without hit objects and is then empty.
    EXPECT_TRUE(BeatTimeline(p.beatmap).beats.empty());
}

} // namespace
