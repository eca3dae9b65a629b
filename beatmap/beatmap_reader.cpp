#include "beatmap/beatmap_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "beatmap/text_excerpt.h"

// The reader holds the whole file in memory and walks it with string views: a section's text is a slice
// of the file, lines and fields are never copied, and only a decimal field is copied (into a small
// buffer) for the float conversion.

namespace {

// Where a number is being read, for the error message: the file line and its text.
struct LineContext {
    int line_number;
    std::string_view line;
};

std::string describe(const LineContext& where, const std::string& problem)
{
    return "line " + std::to_string(where.line_number) + ": " + problem + " in \"" + excerpt(where.line) + "\"";
}

[[noreturn]] void no_number(std::string_view text, const LineContext& where)
{
    throw std::invalid_argument(describe(where, "no number in \"" + excerpt(text) + "\""));
}

[[noreturn]] void out_of_range(std::string_view text, const LineContext& where)
{
    throw std::out_of_range(describe(where, "number out of range \"" + excerpt(text) + "\""));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_view(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) {
        ++begin;
    }
    size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The standard base-10 string-to-int conversion: leading white space skipped, an optional sign, digits
// up to the first non-digit; no digits is an invalid argument, a value outside 32 bits out of range.
int32_t to_int(std::string_view text, const LineContext& where)
{
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digits_start = i;
    int64_t magnitude = 0;
    bool too_big = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL) {
            too_big = true;
            magnitude = 2147483648LL; // keep reading the digits, the result is out of range anyway
        }
    }
    if (i == digits_start) {
        no_number(text, where);
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (too_big || value > 2147483647LL || value < -2147483648LL) {
        out_of_range(text, where);
    }
    return static_cast<int32_t>(value);
}

// The standard string-to-float conversion (strtof), with the same error kinds.
float to_float(std::string_view text, const LineContext& where)
{
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(terminated.c_str(), &end);
    if (end == terminated.c_str()) {
        no_number(text, where);
    }
    if (errno == ERANGE) {
        out_of_range(text, where);
    }
    return value;
}

// Cuts like split(), into views of the text; `items` is reused between calls.
void split_view(std::string_view text, char delimiter, std::vector<std::string_view>& items)
{
    items.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view field(const std::vector<std::string_view>& fields, size_t index, const LineContext& where)
{
    if (index >= fields.size()) {
        throw std::out_of_range(describe(where, "missing field " + std::to_string(index)));
    }
    return fields[index];
}

// Calls read_line(line, context) for each line of a section's text (split at line feeds, so a blank line
// in the middle is an empty line), numbering them from the section's first file line.
template <typename ReadLine> void for_each_line(std::string_view text, int first_line, ReadLine read_line)
{
    int number = first_line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (end < text.size() && line.ends_with('\r')) {
            line.remove_suffix(1); // the carriage return of a CR LF line end
        }
        read_line(line, LineContext{number++, line});
        start = end + 1;
    }
}

// Calls read_line for each entry of a list section: each line, but under the library's rules the blank
// lines and "//" comment lines are passed over.
template <typename ReadLine>
void for_each_entry(std::string_view text, int first_line, BeatmapRules rules, ReadLine read_line)
{
    for_each_line(text, first_line, [&](std::string_view line, const LineContext& where) {
        if (rules == BeatmapRules::library) {
            const std::string_view trimmed = trim_view(line);
            if (trimmed.empty() || trimmed.starts_with("//")) {
                return;
            }
        }
        read_line(line, where);
    });
}

size_t count_lines(std::string_view text)
{
    return text.empty() ? 0 : 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A key-value section: each line and its value (everything after the first colon, trimmed; the whole
// line, trimmed, when there is no colon) are offered to read_key(line, value, context).
template <typename ReadKey> void for_each_key_line(std::string_view text, int first_line, ReadKey read_key)
{
    for_each_line(text, first_line, [&](std::string_view line, const LineContext& where) {
        const size_t colon = line.find(':');
        const std::string_view value = trim_view(colon == std::string_view::npos ? line : line.substr(colon + 1));
        read_key(line, value, where);
    });
}

TimingPoint read_timing_point(std::string_view line, const LineContext& where, std::vector<std::string_view>& fields,
                              BeatmapRules rules)
{
    split_view(line, ',', fields);
    TimingPoint point;
    // The format's defaults, for the fields a library map's point leaves out.
    point.meter = 4;
    point.volume = 100;
    point.uninherited = true;
    point.time = to_int(field(fields, 0, where), where);
    point.beatLength = to_float(field(fields, 1, where), where);
    // A library map's point may stop after any field from its beat length on.
    const auto given = [&](size_t index) { return rules == BeatmapRules::built_in || index < fields.size(); };
    if (given(2)) {
        point.meter = to_int(field(fields, 2, where), where);
    }
    if (given(3)) {
        point.sampleSet = to_int(field(fields, 3, where), where);
    }
    if (given(4)) {
        point.sampleIndex = to_int(field(fields, 4, where), where);
    }
    if (given(5)) {
        point.volume = to_int(field(fields, 5, where), where);
    }
    if (given(6)) {
        point.uninherited = to_int(field(fields, 6, where), where) != 0;
    }
    if (fields.size() >= 8) {
        point.effects = to_int(fields[7], where) != 0;
    }
    return point;
}

Colour read_colour(std::string_view value, const LineContext& where, std::vector<std::string_view>& items)
{
    split_view(trim_view(value), ',', items);
    return {to_int(field(items, 0, where), where), to_int(field(items, 1, where), where),
            to_int(field(items, 2, where), where)};
}

HitObject read_hit_object(std::string_view line, const LineContext& where, std::vector<std::string_view>& fields)
{
    split_view(line, ',', fields);
    const int32_t type = to_int(field(fields, 3, where), where);
    // The kind is the first of these bits that is set.
    const bool circle = (type & 1) != 0;
    const bool slider = !circle && (type & 2) != 0;
    const bool spinner = !circle && !slider && (type & 8) != 0;
    const bool hold = !circle && !slider && !spinner && (type & 128) != 0;
    if (!circle && !slider && !spinner && !hold) {
        return HitObject{};
    }
    HitObject object;
    object.x = to_int(field(fields, 0, where), where);
    object.y = to_int(field(fields, 1, where), where);
    object.time = to_int(field(fields, 2, where), where);
    object.type = type;
    object.hitSound = to_int(field(fields, 4, where), where);
    // The kind's own numbers are checked but not kept.
    if (slider) {
        to_int(field(fields, 6, where), where);   // repeat count
        to_float(field(fields, 7, where), where); // length
    } else if (spinner || hold) {
        to_int(field(fields, 5, where), where); // end time (a hold note's reads as its leading number)
    }
    return object;
}

} // namespace

void trim(std::string& text)
{
    const std::string_view trimmed = trim_view(text);
    const size_t begin = static_cast<size_t>(trimmed.data() - text.data());
    text.erase(begin + trimmed.size());
    text.erase(0, begin);
}

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string_view> views;
    split_view(text, delimiter, views);
    return {views.begin(), views.end()};
}

GeneralInfo parse_general(std::string_view text, int first_line)
{
    GeneralInfo info;
    for_each_key_line(text, first_line, [&](std::string_view line, std::string_view value, const LineContext& at) {
        if (line.starts_with("AudioFilename:")) {
            info.audioFilename = value;
        } else if (line.starts_with("AudioLeadIn:")) {
            info.audioLeadIn = to_int(value, at);
        } else if (line.starts_with("PreviewTime:")) {
            info.previewTime = to_int(value, at);
        } else if (line.starts_with("Countdown:")) {
            info.countdown = to_int(value, at) != 0;
        } else if (line.starts_with("SampleSet:")) {
            info.sampleSet = value;
        } else if (line.starts_with("StackLeniency:")) {
            info.stackLeniency = to_float(value, at);
        } else if (line.starts_with("Mode:")) {
            info.mode = to_int(value, at);
        } else if (line.starts_with("LetterboxInBreaks:")) {
            info.letterboxInBreaks = to_int(value, at) != 0;
        } else if (line.starts_with("WidescreenStoryboard:")) {
            info.widescreenStoryboard = to_int(value, at) != 0;
        }
    });
    return info;
}

Editor parse_editor(std::string_view text, int first_line)
{
    Editor editor;
    std::vector<std::string_view> items;
    for_each_key_line(text, first_line, [&](std::string_view line, std::string_view value, const LineContext& at) {
        if (line.starts_with("Bookmarks:")) {
            editor.bookmarks.clear();
            split_view(value, ',', items);
            for (const std::string_view item : items) {
                editor.bookmarks.push_back(to_int(item, at));
            }
        } else if (line.starts_with("DistanceSpacing:")) {
            editor.distanceSpacing = to_float(value, at);
        } else if (line.starts_with("BeatDivisor:")) {
            editor.beatDivisor = to_int(value, at);
        } else if (line.starts_with("GridSize:")) {
            editor.gridSize = to_int(value, at);
        } else if (line.starts_with("TimelineZoom:")) {
            editor.timelineZoom = to_int(value, at);
        }
    });
    return editor;
}

Metadata parse_metadata(std::string_view text, int first_line)
{
    Metadata metadata;
    for_each_key_line(text, first_line, [&](std::string_view line, std::string_view value, const LineContext& at) {
        if (line.starts_with("Title:")) {
            metadata.title = value;
        } else if (line.starts_with("TitleUnicode:")) {
            metadata.titleUnicode = value;
        } else if (line.starts_with("Artist:")) {
            metadata.artist = value;
        } else if (line.starts_with("ArtistUnicode:")) {
            metadata.artistUnicode = value;
        } else if (line.starts_with("Creator:")) {
            metadata.creator = value;
        } else if (line.starts_with("Version:")) {
            metadata.version = value;
        } else if (line.starts_with("Source:")) {
            metadata.source = value;
        } else if (line.starts_with("Tags:")) {
            metadata.tags = value;
        } else if (line.starts_with("BeatmapID:")) {
            metadata.beatmapId = to_int(value, at);
        } else if (line.starts_with("BeatmapSetID:")) {
            metadata.beatmapSetId = to_int(value, at);
        }
    });
    return metadata;
}

Difficulty parse_difficulty(std::string_view text, int first_line)
{
    Difficulty difficulty;
    for_each_key_line(text, first_line, [&](std::string_view line, std::string_view value, const LineContext& at) {
        if (line.starts_with("HPDrainRate:")) {
            difficulty.hpDrainRate = to_float(value, at);
        } else if (line.starts_with("CircleSize:")) {
            difficulty.circleSize = to_float(value, at);
        } else if (line.starts_with("OverallDifficulty:")) {
            difficulty.overallDifficulty = to_float(value, at);
        } else if (line.starts_with("ApproachRate:")) {
            difficulty.approachRate = to_float(value, at);
        } else if (line.starts_with("SliderMultiplier:")) {
            difficulty.sliderMultiplier = to_float(value, at);
        } else if (line.starts_with("SliderTickRate:")) {
            difficulty.sliderTickRate = to_float(value, at);
        }
    });
    return difficulty;
}

std::vector<TimingPoint> parse_timing_points(std::string_view text, int first_line, BeatmapRules rules)
{
    std::vector<TimingPoint> points;
    points.reserve(count_lines(text));
    std::vector<std::string_view> fields;
    for_each_entry(text, first_line, rules, [&](std::string_view line, const LineContext& at) {
        points.push_back(read_timing_point(line, at, fields, rules));
    });
    return points;
}

std::vector<Colour> parse_colours(std::string_view text, int first_line, BeatmapRules rules)
{
    std::vector<Colour> colours;
    std::vector<std::string_view> items, values;
    for_each_entry(text, first_line, rules, [&](std::string_view line, const LineContext& at) {
        split_view(line, ':', items);
        // Only the combo colours count; slider colour keys are skipped.
        if (field(items, 0, at).starts_with("Combo")) {
            colours.push_back(read_colour(field(items, 1, at), at, values));
        }
    });
    return colours;
}

std::vector<HitObject> parse_hit_objects(std::string_view text, int first_line, BeatmapRules rules)
{
    std::vector<HitObject> objects;
    objects.reserve(count_lines(text));
    std::vector<std::string_view> fields;
    for_each_entry(text, first_line, rules, [&](std::string_view line, const LineContext& at) {
        objects.push_back(read_hit_object(line, at, fields));
    });
    return objects;
}

TimingPoint parse_timing_point(const std::string& line, BeatmapRules rules)
{
    std::vector<std::string_view> fields;
    return read_timing_point(line, {1, line}, fields, rules);
}

Colour parse_colour(const std::string& value)
{
    std::vector<std::string_view> items;
    return read_colour(value, {1, value}, items);
}

HitObject parse_hit_object(const std::string& line)
{
    std::vector<std::string_view> fields;
    return read_hit_object(line, {1, line}, fields);
}

namespace {

// Walks the lines of the whole file: a line ends at a line feed, and a carriage return right before the
// line feed is not part of it.
class LineWalker {
public:
    explicit LineWalker(std::string_view content) : content(content) {}

    bool next(std::string_view& line)
    {
        line_start = position;
        if (position >= content.size()) {
            line = {};
            return false;
        }
        size_t end = content.find('\n', position);
        const bool has_line_feed = end != std::string_view::npos;
        if (!has_line_feed) {
            end = content.size();
        }
        line = content.substr(position, end - position);
        if (has_line_feed && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        position = has_line_feed ? end + 1 : end;
        ++number;
        return true;
    }

    // Where the line last returned starts, and where the next one will.
    size_t line_start = 0;
    size_t position = 0;
    int number = 0;

private:
    std::string_view content;
};

// The lines of a section, up to the next line starting with "[" (which stays current) or the end of the
// file, trimmed; and the file line number of the first line left after trimming.
struct SectionText {
    std::string_view text;
    int first_line;
};

SectionText collect_section(LineWalker& lines, std::string_view content, std::string_view& current)
{
    const size_t start = lines.position;
    const int first = lines.number + 1;
    while (lines.next(current) && (current.empty() || current[0] != '[')) {
    }
    // The section ends where the line that ended it starts (the end of the file when the file ran out).
    const std::string_view raw = content.substr(start, lines.line_start - start);
    const std::string_view text = trim_view(raw);
    // Blank lines trimmed off the front move the first line down.
    int leading_lines = 0;
    for (const char c : raw.substr(0, static_cast<size_t>(text.data() - raw.data()))) {
        leading_lines += c == '\n' ? 1 : 0;
    }
    return {text, first + leading_lines};
}

// The rest of the stream in one string: in one read when the stream can tell its size (files and
// strings can), in chunks otherwise.
std::string read_all(std::istream& stream)
{
    std::string content;
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr) {
        return content;
    }
    const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (here != std::streampos(-1) && end != std::streampos(-1) && end >= here &&
        buffer->pubseekpos(here, std::ios::in) == here) {
        content.resize(static_cast<size_t>(end - here));
        content.resize(
            static_cast<size_t>(buffer->sgetn(content.data(), static_cast<std::streamsize>(content.size()))));
    }
    char chunk[1 << 16];
    for (std::streamsize n; (n = buffer->sgetn(chunk, sizeof chunk)) > 0;) {
        content.append(chunk, static_cast<size_t>(n));
    }
    return content;
}

// The sections the game reads, in the order their headers are tested.
using SectionReader = void (*)(Beatmap&, std::string_view text, int first_line, BeatmapRules rules);
const std::pair<std::string_view, SectionReader> sections[] = {
    {"[General]", [](Beatmap& b, std::string_view t, int f, BeatmapRules) { b.generalInfo = parse_general(t, f); }},
    {"[Editor]", [](Beatmap& b, std::string_view t, int f, BeatmapRules) { b.editor = parse_editor(t, f); }},
    {"[Metadata]", [](Beatmap& b, std::string_view t, int f, BeatmapRules) { b.metadata = parse_metadata(t, f); }},
    {"[Difficulty]",
     [](Beatmap& b, std::string_view t, int f, BeatmapRules) { b.difficulty = parse_difficulty(t, f); }},
    {"[TimingPoints]",
     [](Beatmap& b, std::string_view t, int f, BeatmapRules r) { b.timingPoints = parse_timing_points(t, f, r); }},
    {"[Colours]", [](Beatmap& b, std::string_view t, int f, BeatmapRules r) { b.colours = parse_colours(t, f, r); }},
    {"[HitObjects]",
     [](Beatmap& b, std::string_view t, int f, BeatmapRules r) { b.hitObjects = parse_hit_objects(t, f, r); }},
};

} // namespace

Beatmap parse_beatmap(std::istream& stream) { return parse_beatmap(stream, stdout); }

Beatmap parse_beatmap(std::istream& stream, std::FILE* echo, BeatmapRules rules)
{
    Beatmap beatmap;
    const std::string content = read_all(stream);
    LineWalker lines(content);
    std::string_view current;
    // The first line holds the format version; it is not looked at.
    lines.next(current);

    while (lines.next(current)) {
        // Every header is tested in this fixed order within one pass; the line that ends a section is
        // tested against the headers that follow it.
        for (const auto& [header, read] : sections) {
            if (current == header) {
                const SectionText section = collect_section(lines, content, current);
                read(beatmap, section.text, section.first_line, rules);
            }
        }
        // Whatever the current line is now, it was not consumed: echo it.
        if (echo == nullptr) {
            continue;
        }
        if (!current.empty()) {
            std::fwrite(current.data(), 1, current.size(), echo);
        }
        std::fputc('\n', echo);
    }
    return beatmap;
}
