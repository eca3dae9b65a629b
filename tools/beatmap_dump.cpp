// beatmap-dump FILE: reads a .osu file the way the game does and prints everything it got as one JSON
// document: the Beatmap record (field names as in beatmap/beatmap.h) and the beat timeline built from it.
//
// Exit status: 0 done; 1 the reader rejected the file (the message names the line); 2 bad usage or a
// file that cannot be read.
//
// The JSON is always valid: strings are the bytes as read, with invalid UTF-8 replaced by U+FFFD, and
// non-finite floats (a file may say "inf" or "nan") are written as the strings "Infinity", "-Infinity"
// and "NaN".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "beatmap/beat_timeline.h"
#include "beatmap/beatmap_reader.h"

namespace {

// The reader echoes the lines it skips to standard output; while one of these lives, fd 1 goes to
// standard error so that standard output carries nothing but the JSON.
class StdoutToStderr {
public:
    StdoutToStderr()
    {
        std::fflush(stdout);
        std::cout.flush();
        saved = dup(STDOUT_FILENO);
        if (saved >= 0) {
            dup2(STDERR_FILENO, STDOUT_FILENO);
        }
    }
    ~StdoutToStderr()
    {
        std::cout.flush();
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int saved = -1;
};

// Length of the well-formed UTF-8 sequence at text[i], or of the longest prefix of one that is
// well-formed so far, negated (at least -1), which is replaced as a whole by one U+FFFD.
int utf8_sequence(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length;
    unsigned char low = 0x80, high = 0xbf; // the range allowed for the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        if (lead == 0xed)
            high = 0x9f; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // no overlong forms
        if (lead == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= text.size()) {
            return -k;
        }
        const unsigned char c = byte(i + k);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf)) {
            return -k;
        }
    }
    return length;
}

class Json {
public:
    std::string out;

    void string(const std::string& text)
    {
        out += '"';
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const int length = utf8_sequence(text, i);
            if (length < 0) {
                out += "\\ufffd";
                i += static_cast<size_t>(-length);
            } else if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
                ++i;
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
                ++i;
            } else {
                out.append(text, i, static_cast<size_t>(length));
                i += static_cast<size_t>(length);
            }
        }
        out += '"';
    }
    void number(int32_t value) { out += std::to_string(value); }
    void number(float value)
    {
        if (std::isnan(value)) {
            out += "\"NaN\"";
        } else if (std::isinf(value)) {
            out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value)); // enough to round-trip
            out += text;
        }
    }
    void boolean(bool value) { out += value ? "true" : "false"; }

    // Objects: begin, then key/value pairs, then end.
    void begin_object()
    {
        out += '{';
        first = true;
    }
    void end_object()
    {
        out += '}';
        first = false;
    }
    void begin_array()
    {
        out += '[';
        first = true;
    }
    void end_array()
    {
        out += ']';
        first = false;
    }
    void key(const char* name)
    {
        separate();
        out += '"';
        out += name;
        out += "\":";
    }
    // Before an array element.
    void element() { separate(); }

private:
    bool first = true;
    void separate()
    {
        if (!first) {
            out += ',';
        }
        first = false;
    }
};

// Field names are the record's own.
#define FIELD(json, record, name, kind) (json.key(#name), json.kind(record.name))

void write_beatmap(Json& json, const Beatmap& map, const BeatTimeline& timeline)
{
    json.begin_object();

    json.key("generalInfo");
    json.begin_object();
    const GeneralInfo& general = map.generalInfo;
    FIELD(json, general, audioFilename, string);
    FIELD(json, general, audioLeadIn, number);
    FIELD(json, general, previewTime, number);
    FIELD(json, general, countdown, boolean);
    FIELD(json, general, sampleSet, string);
    FIELD(json, general, stackLeniency, number);
    FIELD(json, general, mode, number);
    FIELD(json, general, letterboxInBreaks, boolean);
    FIELD(json, general, widescreenStoryboard, boolean);
    json.end_object();

    json.key("editor");
    json.begin_object();
    const Editor& editor = map.editor;
    json.key("bookmarks");
    json.begin_array();
    for (int32_t bookmark : editor.bookmarks) {
        json.element();
        json.number(bookmark);
    }
    json.end_array();
    FIELD(json, editor, distanceSpacing, number);
    FIELD(json, editor, beatDivisor, number);
    FIELD(json, editor, gridSize, number);
    FIELD(json, editor, timelineZoom, number);
    json.end_object();

    json.key("metadata");
    json.begin_object();
    const Metadata& metadata = map.metadata;
    FIELD(json, metadata, title, string);
    FIELD(json, metadata, titleUnicode, string);
    FIELD(json, metadata, artist, string);
    FIELD(json, metadata, artistUnicode, string);
    FIELD(json, metadata, creator, string);
    FIELD(json, metadata, version, string);
    FIELD(json, metadata, source, string);
    FIELD(json, metadata, tags, string);
    FIELD(json, metadata, beatmapId, number);
    FIELD(json, metadata, beatmapSetId, number);
    json.end_object();

    json.key("difficulty");
    json.begin_object();
    const Difficulty& difficulty = map.difficulty;
    FIELD(json, difficulty, hpDrainRate, number);
    FIELD(json, difficulty, circleSize, number);
    FIELD(json, difficulty, overallDifficulty, number);
    FIELD(json, difficulty, approachRate, number);
    FIELD(json, difficulty, sliderMultiplier, number);
    FIELD(json, difficulty, sliderTickRate, number);
    json.end_object();

    json.key("timingPoints");
    json.begin_array();
    for (const TimingPoint& point : map.timingPoints) {
        json.element();
        json.begin_object();
        FIELD(json, point, time, number);
        FIELD(json, point, beatLength, number);
        FIELD(json, point, meter, number);
        FIELD(json, point, sampleSet, number);
        FIELD(json, point, sampleIndex, number);
        FIELD(json, point, volume, number);
        FIELD(json, point, uninherited, boolean);
        FIELD(json, point, effects, boolean);
        json.end_object();
    }
    json.end_array();

    json.key("colours");
    json.begin_array();
    for (const Colour& colour : map.colours) {
        json.element();
        json.begin_object();
        FIELD(json, colour, r, number);
        FIELD(json, colour, g, number);
        FIELD(json, colour, b, number);
        json.end_object();
    }
    json.end_array();

    json.key("hitObjects");
    json.begin_array();
    for (const HitObject& object : map.hitObjects) {
        json.element();
        json.begin_object();
        FIELD(json, object, x, number);
        FIELD(json, object, y, number);
        FIELD(json, object, time, number);
        FIELD(json, object, type, number);
        FIELD(json, object, hitSound, number);
        FIELD(json, object, normalSet, number);
        FIELD(json, object, additionSet, number);
        FIELD(json, object, index, number);
        FIELD(json, object, volume, number);
        FIELD(json, object, filename, string);
        json.end_object();
    }
    json.end_array();

    json.key("timeline");
    json.begin_array();
    for (const Beat& beat : timeline.beats) {
        json.element();
        json.begin_object();
        FIELD(json, beat, time, number);
        FIELD(json, beat, delta, number);
        FIELD(json, beat, x, number);
        FIELD(json, beat, y, number);
        FIELD(json, beat, aux, number);
        FIELD(json, beat, spawned, boolean);
        FIELD(json, beat, direction, number);
        json.end_object();
    }
    json.end_array();

    json.end_object();
    json.out += '\n';
}

} // namespace

int main(int argc, char** argv)
{
    // --library: read as a map of the player's library is read (see BeatmapRules).
    const bool library = argc == 3 && std::string_view(argv[1]) == "--library";
    if (argc != 2 && !library) {
        std::fprintf(stderr, "usage: beatmap-dump [--library] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        std::fprintf(stderr, "beatmap-dump: %s: cannot open the file\n", path);
        return 2;
    }

    Beatmap map;
    try {
        const StdoutToStderr quiet;
        map = parse_beatmap(file, stdout, library ? BeatmapRules::library : BeatmapRules::built_in);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "beatmap-dump: %s: %s\n", path, error.what());
        return 1;
    } catch (const std::out_of_range& error) {
        std::fprintf(stderr, "beatmap-dump: %s: %s\n", path, error.what());
        return 1;
    }
    // A read error (a directory, say) ends the stream like end-of-file does: not an empty map.
    if (file.bad()) {
        std::fprintf(stderr, "beatmap-dump: %s: cannot read the file\n", path);
        return 2;
    }

    const BeatTimeline timeline(map);
    Json json;
    write_beatmap(json, map, timeline);
    std::fwrite(json.out.data(), 1, json.out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
