/*
 * Builds the list of playable beatmaps from the song folders, parsing a beatmap file again when
 * its size or modification time differs from what an index file remembers. scan loads the index
 * into a map keyed by path, walks each root, set folder and .osu file, and fills a second map with
 * what is there now. That second map replaces the index when something changed, so maps that are
 * gone drop out of it. The index is lines of tab-separated fields, whose order its reader and
 * writer must share.
 */
#include "player_files/song_library.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "beatmap/text_excerpt.h"
#include "player_files/atomic_file.h"
#include "player_files/regular_file.h"

namespace fs = std::filesystem;

namespace {

// An index of an earlier layout is not read: every beatmap is read again once.
constexpr std::string_view index_header = "zyndra song index 2";

// What the index remembers of one beatmap file.
struct Known {
    uintmax_t size = 0;
    // Nanoseconds on the file clock, whose epoch is the library's own: good for comparing with
    // another such time, not for showing as a date.
    int64_t modified = 0;
    bool readable = false;
    // Has a meaning when readable is false; scan puts it into the entry's problem.
    std::string why;
    BeatmapSummary summary;
};

int64_t modified_ns(const fs::path& path, std::error_code& error)
{
    const auto time = fs::last_write_time(path, error);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Tabs part the fields and newlines the records, so neither may stand raw in a title or path. The
// backslash is doubled so that a name holding a backslash and a t does not come back as a tab.
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Undoes escaped in one pass from the left. A backslash before any other character gives that
// character, which is how a doubled one becomes single; a lone one at the end is kept.
std::string unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The views point into the line's own buffer, so they must be used before the line is read over.
// Empty fields count: "a", two tabs and "b" give three fields, the middle one empty.
std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The whole text must be the number: "12x", an empty field and a value too large for the type all
// fail.
template <typename Number> bool parse(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The path at f[0] up to the mode at f[20]. A change of the fields must be made in read_index and
// write_index alike, with a new index_header, or old lines of the same length would be read with
// the wrong meaning.
constexpr size_t index_fields = 21;

std::map<std::string, Known> read_index(const fs::path& file)
{
    std::map<std::string, Known> known;
    // The index is only what was read before: one that cannot be read is built again from the maps.
    FileText whole = read_regular_file(file);
    if (!whole.text) {
        if (!whole.problem.empty()) {
            std::fprintf(stderr, "%s cannot be read (%s); the songs are read again\n", file.c_str(),
                         whole.problem.c_str());
        }
        return known;
    }
    std::istringstream in(std::move(*whole.text));
    std::string line;
    if (!std::getline(in, line) || line != index_header) {
        return known;
    }
    // A line that does not read whole is skipped: its beatmap is simply read again.
    while (std::getline(in, line)) {
        const std::vector<std::string_view> f = fields_of(line);
        if (f.size() != index_fields) {
            continue;
        }
        Known k;
        BeatmapSummary& s = k.summary;
        // from_chars has no overload for bool, so the flag is read as an int.
        int readable = 0;
        const bool numbers = parse(f[1], k.size) && parse(f[2], k.modified) && parse(f[3], readable) &&
                             parse(f[11], s.length_ms) && parse(f[12], s.last_object_ms) && parse(f[13], s.bpm) &&
                             parse(f[14], s.object_count) && parse(f[15], s.preview_ms) && parse(f[16], s.hp_drain) &&
                             parse(f[17], s.overall_difficulty) && parse(f[18], s.approach_rate) &&
                             parse(f[19], s.circle_size) && parse(f[20], s.mode);
        if (!numbers) {
            continue;
        }
        k.readable = readable != 0;
        k.why = unescaped(f[4]);
        s.title = unescaped(f[5]);
        s.artist = unescaped(f[6]);
        s.creator = unescaped(f[7]);
        s.difficulty_name = unescaped(f[8]);
        s.audio_file = unescaped(f[9]);
        s.background = unescaped(f[10]);
        known[unescaped(f[0])] = std::move(k);
    }
    return known;
}

// Replaced whole: a reader never sees half an index.
void write_index(const fs::path& file, const std::map<std::string, Known>& known)
{
    std::ostringstream out;
    // Seventeen significant digits bring a double back exactly; the stream's default six would
    // turn 123.456789 into 123.457.
    out.precision(17);
    out << index_header << '\n';
    for (const auto& [path, k] : known) {
        const BeatmapSummary& s = k.summary;
        out << escaped(path) << '\t' << k.size << '\t' << k.modified << '\t' << (k.readable ? 1 : 0) << '\t'
            << escaped(k.why) << '\t' << escaped(s.title) << '\t' << escaped(s.artist) << '\t' << escaped(s.creator)
            << '\t' << escaped(s.difficulty_name) << '\t' << escaped(s.audio_file) << '\t' << escaped(s.background)
            << '\t' << s.length_ms << '\t' << s.last_object_ms << '\t' << s.bpm << '\t' << s.object_count << '\t'
            << s.preview_ms << '\t' << s.hp_drain << '\t' << s.overall_difficulty << '\t' << s.approach_rate << '\t'
            << s.circle_size << '\t' << s.mode << '\n';
    }
    // An index that cannot be written is only a slower next start.
    replace_file(file, out.str());
}

// Gives an empty string when the file is there and not empty; whether it can be decoded is not
// looked at.
std::string audio_problem(const fs::path& set_folder, const std::string& audio_file)
{
    if (audio_file.empty()) {
        return "the beatmap names no audio file";
    }
    std::error_code error;
    const fs::path audio = set_folder / audio_file;
    if (!fs::is_regular_file(audio, error)) {
        return "the audio file " + excerpt(audio_file) + " is missing";
    }
    // A size that cannot be read comes back as the largest uintmax_t, not 0, so it is not reported
    // as empty.
    if (fs::file_size(audio, error) == 0) {
        return "the audio file " + excerpt(audio_file) + " is empty";
    }
    return {};
}

} // namespace

SongLibrary SongLibrary::scan(const std::vector<fs::path>& roots, const fs::path& index_file, IndexUse use)
{
    SongLibrary library;
    const std::map<std::string, Known> previous =
        index_file.empty() ? std::map<std::string, Known>{} : read_index(index_file);
    std::map<std::string, Known> now;
    std::error_code error;
    for (const fs::path& root : roots) {
        std::vector<fs::path> sets;
        // A root that cannot be listed ends its loop and the scan goes on with the next. An error
        // from one entry does not end it, since increment sets the code anew before it is tested.
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            // Folders that start with a dot are imports under way and the like.
            if (it->is_directory(error) && !it->path().filename().string().starts_with(".")) {
                sets.push_back(it->path());
            }
        }
        error.clear();
        // Directories are listed in no fixed order; sorting keeps the library the same from one
        // scan to the next.
        std::sort(sets.begin(), sets.end());
        for (const fs::path& set : sets) {
            std::vector<LibraryEntry> difficulties;
            for (fs::directory_iterator it(set, error), end; !error && it != end; it.increment(error)) {
                if (it->path().extension() != ".osu" || !it->is_regular_file(error)) {
                    continue;
                }
                const fs::path& path = it->path();
                Known k;
                // Size and time are taken before the text is read: a file written to in between no
                // longer matches them at the next scan, and is read again.
                k.size = it->file_size(error);
                k.modified = modified_ns(path, error);
                const auto found = previous.find(path.string());
                // Failures are remembered as well, so a beatmap that did not parse is not tried
                // again until its size or time changes.
                if (found != previous.end() && found->second.size == k.size && found->second.modified == k.modified) {
                    k = found->second;
                } else {
                    // Read without waiting, should a FIFO have taken the map's place since it was listed.
                    FileText whole = read_regular_file(path);
                    // Moving the string out leaves the optional engaged, so testing whole.text
                    // below still tells whether the file was read.
                    std::istringstream in(whole.text ? std::move(*whole.text) : std::string());
                    std::string why = whole.problem;
                    const std::optional<BeatmapSummary> summary =
                        whole.text ? summarize_beatmap(in, &why) : std::nullopt;
                    k.readable = summary.has_value();
                    k.why = why;
                    if (summary) {
                        k.summary = *summary;
                    }
                    ++library.read_from_files;
                }
                LibraryEntry entry{path, set, k.summary, {}};
                // A beatmap with a problem stays in the list and carries the reason. The audio is
                // checked on each scan, not remembered, because it can come or go while the .osu
                // file stays the same.
                entry.problem =
                    k.readable ? audio_problem(set, k.summary.audio_file) : "the beatmap cannot be read: " + k.why;
                difficulties.push_back(std::move(entry));
                // The move comes last, as the entry above is still filled from k.
                now[path.string()] = std::move(k);
            }
            error.clear();
            // Fewest objects first; the path settles ties, since std::sort may put equal elements
            // in any order.
            std::sort(difficulties.begin(), difficulties.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
                if (a.summary.object_count != b.summary.object_count) {
                    return a.summary.object_count < b.summary.object_count;
                }
                return a.beatmap_path < b.beatmap_path;
            });
            for (LibraryEntry& entry : difficulties) {
                library.entries.push_back(std::move(entry));
            }
        }
    }
    // When nothing was read from files, every path in now came from previous, so equal sizes mean
    // equal indexes. With ten maps remembered and one deleted, nothing is read but 9 differs from
    // 10, and the index is written again.
    if (!index_file.empty() && use == IndexUse::read_and_update &&
        (library.read_from_files > 0 || now.size() != previous.size())) {
        write_index(index_file, now);
    }
    return library;
}
