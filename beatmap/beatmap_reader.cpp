#include "beatmap/beatmap_reader.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

// Where a number is being read, for the error message: the file line and its text.
struct LineContext {
    int line_number;
    const std::string& line;
};

std::string describe(const LineContext& where, const std::string& problem)
{
    return "line " + std::to_string(where.line_number) + ": " + problem + " in \"" + where.line + "\"";
}

// The standard conversions (leading white space, optional sign, digits up to the first non-digit),
// raising their own error kinds, with the line that failed named in the message.
int32_t to_int(const std::string& text, const LineContext& where)
{
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(describe(where, "no number in \"" + text + "\""));
    } catch (const std::out_of_range&) {
        throw std::out_of_range(describe(where, "number out of range \"" + text + "\""));
    }
}

float to_float(const std::string& text, const LineContext& where)
{
    try {
        return std::stof(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(describe(where, "no number in \"" + text + "\""));
    } catch (const std::out_of_range&) {
        throw std::out_of_range(describe(where, "number out of range \"" + text + "\""));
    }
}

const std::string& field(const std::vector<std::string>& fields, size_t index, const LineContext& where)
{
    if (index >= fields.size()) {
        throw std::out_of_range(describe(where, "missing field " + std::to_string(index)));
    }
    return fields[index];
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The value of a "Key: value" line: everything after the first colon, trimmed; the whole line when
// there is no colon.
std::string value_of(const std::string& line)
{
    const size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
    trim(value);
    return value;
}

// Reads a key-value section: each line is offered to `read_line(line, value, where)`.
template <typename ReadLine> void for_each_key_line(const std::string& text, int first_line, ReadLine read_line)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = first_line; std::getline(lines, line); ++number) {
        const LineContext where{number, line};
        read_line(line, value_of(line), where);
    }
}

// Lines of a list section, with their file line numbers.
template <typename ReadLine> void for_each_list_line(const std::string& text, int first_line, ReadLine read_line)
{
    int number = first_line;
    for (const std::string& line : split(text, '\n')) {
        read_line(line, LineContext{number++, line});
    }
}

TimingPoint read_timing_point(const std::string& line, const LineContext& where)
{
    const std::vector<std::string> fields = split(line, ',');
    TimingPoint point;
    point.time = to_int(field(fields, 0, where), where);
    point.beatLength = to_float(field(fields, 1, where), where);
    point.meter = to_int(field(fields, 2, where), where);
    point.sampleSet = to_int(field(fields, 3, where), where);
    point.sampleIndex = to_int(field(fields, 4, where), where);
    point.volume = to_int(field(fields, 5, where), where);
    point.uninherited = to_int(field(fields, 6, where), where) != 0;
    if (fields.size() >= 8) {
        point.effects = to_int(fields[7], where) != 0;
    }
    return point;
}

Colour read_colour(const std::string& value, const LineContext& where)
{
    std::string trimmed = value;
    trim(trimmed);
    const std::vector<std::string> items = split(trimmed, ',');
    return {to_int(field(items, 0, where), where), to_int(field(items, 1, where), where),
            to_int(field(items, 2, where), where)};
}

HitObject read_hit_object(const std::string& line, const LineContext& where)
{
    const std::vector<std::string> fields = split(line, ',');
    const int32_t type = to_int(field(fields, 3, where), where);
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
        to_int(field(fields, 5, where), where); // end time
    }
    return object;
}

} // namespace

void trim(std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) {
        ++begin;
    }
    size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
    text.erase(end);
    text.erase(0, begin);
}

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        items.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return items;
}

GeneralInfo parse_general(const std::string& text, int first_line)
{
    GeneralInfo info;
    for_each_key_line(text, first_line, [&](const std::string& line, const std::string& value, const LineContext& at) {
        if (starts_with(line, "AudioFilename:")) {
            info.audioFilename = value;
        } else if (starts_with(line, "AudioLeadIn:")) {
            info.audioLeadIn = to_int(value, at);
        } else if (starts_with(line, "PreviewTime:")) {
            info.previewTime = to_int(value, at);
        } else if (starts_with(line, "Countdown:")) {
            info.countdown = to_int(value, at) != 0;
        } else if (starts_with(line, "SampleSet:")) {
            info.sampleSet = value;
        } else if (starts_with(line, "StackLeniency:")) {
            info.stackLeniency = to_float(value, at);
        } else if (starts_with(line, "Mode:")) {
            info.mode = to_int(value, at);
        } else if (starts_with(line, "LetterboxInBreaks:")) {
            info.letterboxInBreaks = to_int(value, at) != 0;
        } else if (starts_with(line, "WidescreenStoryboard:")) {
            info.widescreenStoryboard = to_int(value, at) != 0;
        }
    });
    return info;
}

Editor parse_editor(const std::string& text, int first_line)
{
    Editor editor;
    for_each_key_line(text, first_line, [&](const std::string& line, const std::string& value, const LineContext& at) {
        if (starts_with(line, "Bookmarks:")) {
            editor.bookmarks.clear();
            for (const std::string& item : split(value, ',')) {
                editor.bookmarks.push_back(to_int(item, at));
            }
        } else if (starts_with(line, "DistanceSpacing:")) {
            editor.distanceSpacing = to_float(value, at);
        } else if (starts_with(line, "BeatDivisor:")) {
            editor.beatDivisor = to_int(value, at);
        } else if (starts_with(line, "GridSize:")) {
            editor.gridSize = to_int(value, at);
        } else if (starts_with(line, "TimelineZoom:")) {
            editor.timelineZoom = to_int(value, at);
        }
    });
    return editor;
}

Metadata parse_metadata(const std::string& text, int first_line)
{
    Metadata metadata;
    for_each_key_line(text, first_line, [&](const std::string& line, const std::string& value, const LineContext& at) {
        if (starts_with(line, "Title:")) {
            metadata.title = value;
        } else if (starts_with(line, "TitleUnicode:")) {
            metadata.titleUnicode = value;
        } else if (starts_with(line, "Artist:")) {
            metadata.artist = value;
        } else if (starts_with(line, "ArtistUnicode:")) {
            metadata.artistUnicode = value;
        } else if (starts_with(line, "Creator:")) {
            metadata.creator = value;
        } else if (starts_with(line, "Version:")) {
            metadata.version = value;
        } else if (starts_with(line, "Source:")) {
            metadata.source = value;
        } else if (starts_with(line, "Tags:")) {
            metadata.tags = value;
        } else if (starts_with(line, "BeatmapID:")) {
            metadata.beatmapId = to_int(value, at);
        } else if (starts_with(line, "BeatmapSetID:")) {
            metadata.beatmapSetId = to_int(value, at);
        }
    });
    return metadata;
}

Difficulty parse_difficulty(const std::string& text, int first_line)
{
    Difficulty difficulty;
    for_each_key_line(text, first_line, [&](const std::string& line, const std::string& value, const LineContext& at) {
        if (starts_with(line, "HPDrainRate:")) {
            difficulty.hpDrainRate = to_float(value, at);
        } else if (starts_with(line, "CircleSize:")) {
            difficulty.circleSize = to_float(value, at);
        } else if (starts_with(line, "OverallDifficulty:")) {
            difficulty.overallDifficulty = to_float(value, at);
        } else if (starts_with(line, "ApproachRate:")) {
            difficulty.approachRate = to_float(value, at);
        } else if (starts_with(line, "SliderMultiplier:")) {
            difficulty.sliderMultiplier = to_float(value, at);
        } else if (starts_with(line, "SliderTickRate:")) {
            difficulty.sliderTickRate = to_float(value, at);
        }
    });
    return difficulty;
}

std::vector<TimingPoint> parse_timing_points(const std::string& text, int first_line)
{
    std::vector<TimingPoint> points;
    for_each_list_line(text, first_line, [&](const std::string& line, const LineContext& at) {
        points.push_back(read_timing_point(line, at));
    });
    return points;
}

std::vector<Colour> parse_colours(const std::string& text, int first_line)
{
    std::vector<Colour> colours;
    for_each_list_line(text, first_line, [&](const std::string& line, const LineContext& at) {
        const std::vector<std::string> items = split(line, ':');
        // Only the combo colours count; slider colour keys are skipped.
        if (starts_with(field(items, 0, at), "Combo")) {
            colours.push_back(read_colour(field(items, 1, at), at));
        }
    });
    return colours;
}

std::vector<HitObject> parse_hit_objects(const std::string& text, int first_line)
{
    std::vector<HitObject> objects;
    for_each_list_line(text, first_line, [&](const std::string& line, const LineContext& at) {
        objects.push_back(read_hit_object(line, at));
    });
    return objects;
}

TimingPoint parse_timing_point(const std::string& line) { return read_timing_point(line, {1, line}); }
Colour parse_colour(const std::string& value) { return read_colour(value, {1, value}); }
HitObject parse_hit_object(const std::string& line) { return read_hit_object(line, {1, line}); }

namespace {

// Reads lines, dropping the carriage return before each line feed, and counts them.
class LineReader {
public:
    explicit LineReader(std::istream& stream) : stream(stream) {}

    bool next(std::string& line)
    {
        if (!std::getline(stream, line)) {
            line.clear();
            return false;
        }
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }
    int number = 0;

private:
    std::istream& stream;
};

// Collects the lines of a section up to the next line starting with "[" (which stays current) or the end.
// Returns the trimmed text and the file line number of its first line.
std::pair<std::string, int> collect_section(LineReader& reader, std::string& current)
{
    std::string text;
    const int first = reader.number + 1;
    while (reader.next(current) && (current.empty() || current[0] != '[')) {
        text += current;
        text += '\n';
    }
    // Blank lines trimmed off the front move the first line down.
    int leading_lines = 0;
    for (size_t i = 0; i < text.size() && is_space(text[i]); ++i) {
        leading_lines += text[i] == '\n' ? 1 : 0;
    }
    trim(text);
    return {std::move(text), first + leading_lines};
}

} // namespace

Beatmap parse_beatmap(std::istream& stream)
{
    Beatmap beatmap;
    LineReader reader(stream);
    std::string current;
    // The first line holds the format version; it is not looked at.
    reader.next(current);

    while (reader.next(current)) {
        // Every header is tested in this fixed order within one pass; the line that ends a section is
        // tested against the headers that follow it.
        if (current == "[General]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.generalInfo = parse_general(text, first);
        }
        if (current == "[Editor]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.editor = parse_editor(text, first);
        }
        if (current == "[Metadata]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.metadata = parse_metadata(text, first);
        }
        if (current == "[Difficulty]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.difficulty = parse_difficulty(text, first);
        }
        if (current == "[TimingPoints]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.timingPoints = parse_timing_points(text, first);
        }
        if (current == "[Colours]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.colours = parse_colours(text, first);
        }
        if (current == "[HitObjects]") {
            auto [text, first] = collect_section(reader, current);
            beatmap.hitObjects = parse_hit_objects(text, first);
        }
        // Whatever the current line is now, it was not consumed: echo it.
        std::fwrite(current.data(), 1, current.size(), stdout);
        std::fputc('\n', stdout);
    }
    return beatmap;
}
