/*
 * Reads a beatmap stream once, line by line, and keeps a handful of values instead of building
 * lists of points and objects. The first line must carry the format marker; after that, each
 * bracketed header sets the current section, and that section decides how the following lines are
 * read. Small helpers trim text, cut out comma-separated fields and parse numbers, returning
 * nothing on failure, so a bad value is skipped or replaced by a default rather than raising an
 * exception. The helpers work on views into the current line, so whatever must outlive it is
 * copied into the summary.
 */
#include "beatmap/beatmap_summary.h"

#include <charconv>
#include <string_view>

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Parses the leading number and ignores whatever follows it: "12.5" read as an int32_t gives 12.
// Text with no number at its start, or a value out of range for the type, gives nothing.
template <typename Number> std::optional<Number> number(std::string_view text)
{
    text = trimmed(text);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The n-th comma-separated field of a line (from 0), or nothing.
std::optional<std::string_view> field(std::string_view line, int n)
{
    // Each pass drops one field and its comma, so a line with fewer than n commas yields nothing.
    // For "256,192,1500,1" and n = 2, what remains is "1500,1" and the result is "1500".
    for (int i = 0; i < n; ++i) {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(comma + 1);
    }
    return line.substr(0, line.find(','));
}

} // namespace

std::optional<BeatmapSummary> summarize_beatmap(std::istream& stream, std::string* why)
{
    const auto refuse = [why](const char* reason) -> std::optional<BeatmapSummary> {
        if (why != nullptr) {
            *why = reason;
        }
        return std::nullopt;
    };
    std::string line;
    // The marker may stand anywhere in the first line, so bytes ahead of it, such as a byte order
    // mark, do no harm.
    if (!std::getline(stream, line) || line.find("osu file format") == std::string::npos) {
        return refuse("not a beatmap (no \"osu file format\" line)");
    }
    BeatmapSummary summary;
    std::string_view section;
    std::string section_name;
    int32_t first_object = 0;
    bool bpm_found = false;
    while (std::getline(stream, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.starts_with("//")) {
            continue;
        }
        // Different first and last characters mean at least two of them, so the subtraction below
        // cannot wrap.
        if (text.front() == '[' && text.back() == ']') {
            section_name = std::string(text.substr(1, text.size() - 2));
            // The view must point into section_name, not into line, whose contents the next
            // getline replaces.
            section = section_name;
            continue;
        }
        if (section == "HitObjects") {
            const std::optional<std::string_view> time_field = field(text, 2);
            const std::optional<int32_t> time = time_field ? number<int32_t>(*time_field) : std::nullopt;
            if (!time) {
                continue;
            }
            if (summary.object_count == 0) {
                first_object = *time;
            }
            ++summary.object_count;
            // Objects need not be in time order for this: times 500, 2000, 1500 leave 2000 here,
            // and a length of 1500 at the end.
            summary.last_object_ms = std::max(summary.last_object_ms, *time);
            continue;
        }
        if (section == "TimingPoints") {
            if (bpm_found) {
                continue;
            }
            // The first uninherited point (a positive beat length) sets the tempo.
            const std::optional<std::string_view> length_field = field(text, 1);
            const std::optional<double> beat_length = length_field ? number<double>(*length_field) : std::nullopt;
            if (beat_length && *beat_length > 0.0) {
                // Beat length is in milliseconds per beat: 500 gives 120 beats per minute.
                summary.bpm = 60000.0 / *beat_length;
                bpm_found = true;
            }
            continue;
        }
        if (section == "Events") {
            // "0,0,"picture.jpg",0,0": the background.
            if (summary.background.empty() && text.starts_with("0,0,")) {
                std::string_view name = text.substr(4);
                name = name.substr(0, name.find(','));
                // The size check keeps a lone quote, which is both first and last character, from
                // being stripped.
                if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                    name = name.substr(1, name.size() - 2);
                }
                summary.background = std::string(name);
            }
            continue;
        }
        // Only the first colon separates, so "Title:One: Two" keeps "One: Two" as its value.
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(text.substr(0, colon));
        const std::string_view value = trimmed(text.substr(colon + 1));
        if (section == "General") {
            if (key == "AudioFilename") {
                summary.audio_file = std::string(value);
            } else if (key == "PreviewTime") {
                summary.preview_ms = number<int32_t>(value).value_or(-1);
            } else if (key == "Mode") {
                summary.mode = number<int32_t>(value).value_or(0);
            }
        } else if (section == "Metadata") {
            if (key == "Title") {
                summary.title = std::string(value);
            } else if (key == "Artist") {
                summary.artist = std::string(value);
            } else if (key == "Creator") {
                summary.creator = std::string(value);
            } else if (key == "Version") {
                summary.difficulty_name = std::string(value);
            }
        } else if (section == "Difficulty") {
            const float v = number<float>(value).value_or(0.f);
            if (key == "HPDrainRate") {
                summary.hp_drain = v;
            } else if (key == "OverallDifficulty") {
                summary.overall_difficulty = v;
            } else if (key == "ApproachRate") {
                summary.approach_rate = v;
            } else if (key == "CircleSize") {
                summary.circle_size = v;
            }
        }
    }
    // Objects whose time could not be read were not counted, so a map with only such lines is
    // refused too. Past this point first_object has been set from a real object.
    if (summary.object_count == 0) {
        return refuse("no hit objects");
    }
    summary.length_ms = summary.last_object_ms - first_object;
    return summary;
}

std::string beatmap_mode_name(int32_t mode)
{
    switch (mode) {
    case 0: return "standard";
    case 1: return "taiko";
    case 2: return "catch";
    case 3: return "mania";
    default: return "mode " + std::to_string(mode);
    }
}
