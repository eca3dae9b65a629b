#pragma once
#include <cstdio>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "beatmap/beatmap.h"

// How a map is read. The built-in songs' maps are written for this game: every line of a list section
// (timing points, colours, hit objects) is an entry with all its fields. A player's map is read as the
// format's own clients read it: blank lines and "//" comment lines anywhere in a list section are passed
// over, and a timing point may stop after its beat length (as the format's older versions write them), its
// missing fields taking the format's defaults (meter 4, sample set and index 0, volume 100, uninherited,
// no effects). Both refuse a malformed number or a line without the fields every version has.
enum class BeatmapRules { built_in, library };

// Reads a whole .osu stream. Lines it does not consume are echoed to standard output.
// A malformed number raises std::invalid_argument, a number out of range or a missing field
// std::out_of_range; their what() names the file line that failed ("line 12: ...").
// A stream that is exhausted from the start (a file that could not be opened) gives the all-default record.
Beatmap parse_beatmap(std::istream& stream);
// The same, echoing what it does not consume to `echo` (null: nowhere).
Beatmap parse_beatmap(std::istream& stream, std::FILE* echo, BeatmapRules rules = BeatmapRules::built_in);

// Section readers: each takes the trimmed text of one section (lines end with a line feed; a carriage
// return before it is dropped). `first_line` is the file line number of
// the text's first line, used only in error messages.
GeneralInfo parse_general(std::string_view text, int first_line = 1);
Editor parse_editor(std::string_view text, int first_line = 1);
Metadata parse_metadata(std::string_view text, int first_line = 1);
Difficulty parse_difficulty(std::string_view text, int first_line = 1);
std::vector<TimingPoint> parse_timing_points(std::string_view text, int first_line = 1,
                                             BeatmapRules rules = BeatmapRules::built_in);
std::vector<Colour> parse_colours(std::string_view text, int first_line = 1,
                                  BeatmapRules rules = BeatmapRules::built_in);
std::vector<HitObject> parse_hit_objects(std::string_view text, int first_line = 1,
                                         BeatmapRules rules = BeatmapRules::built_in);

// One-line readers.
TimingPoint parse_timing_point(const std::string& line, BeatmapRules rules = BeatmapRules::built_in);
Colour parse_colour(const std::string& value);
HitObject parse_hit_object(const std::string& line);

// Removes ASCII white space (space, \t, \n, \v, \f, \r) from both ends, in place.
void trim(std::string& text);
// Cuts at every delimiter like a stream of delimited items: "a,,b" gives a, "", b; a trailing
// delimiter adds no empty item; an empty string gives no items.
std::vector<std::string> split(const std::string& text, char delimiter);
