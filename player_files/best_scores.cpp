#include "player_files/best_scores.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

#include "player_files/atomic_file.h"
#include "player_files/copy_aside.h"
#include "player_files/regular_file.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view header = "zyndra best scores 1";
}

namespace {

// The scores a file holds, every line that reads, and what was wrong with the rest (empty: nothing).
struct ReadScores {
    std::map<std::string, int64_t> scores;
    std::string damage;
    bool found = false;
    // Why a file that is there could not be read at all (a FIFO in its place, say); it is then left as it is.
    std::string unreadable;
};

ReadScores read_scores(const fs::path& file)
{
    ReadScores read;
    FileText whole = read_regular_file(file);
    if (!whole.text) {
        read.unreadable = whole.problem;
        return read;
    }
    read.found = true;
    std::istringstream in(std::move(*whole.text));
    std::string line;
    std::vector<int> bad_lines;
    // Without its header the first line may still be a score.
    bool have_line = static_cast<bool>(std::getline(in, line));
    int number = 1;
    if (!have_line || line != header) {
        read.damage = "it does not start with \"" + std::string(header) + "\"";
    } else {
        have_line = static_cast<bool>(std::getline(in, line));
        ++number;
    }
    for (; have_line; have_line = static_cast<bool>(std::getline(in, line)), ++number) {
        const size_t tab = line.find('\t');
        int64_t score = 0;
        const auto [end, error] =
            std::from_chars(line.data(), line.data() + (tab == std::string::npos ? 0 : tab), score);
        if (tab == std::string::npos || error != std::errc() || end != line.data() + tab || tab + 1 == line.size()) {
            bad_lines.push_back(number);
            continue;
        }
        // A map named twice keeps its better score.
        const std::string map = line.substr(tab + 1);
        const auto known = read.scores.find(map);
        read.scores[map] = known == read.scores.end() ? score : std::max(known->second, score);
    }
    if (!bad_lines.empty()) {
        const std::string lines = bad_lines.size() == 1 ? "line " + std::to_string(bad_lines.front())
                                                        : std::to_string(bad_lines.size()) + " lines from line " +
                                                              std::to_string(bad_lines.front());
        read.damage += (read.damage.empty() ? "" : ", and ") + lines + " not \"<score><tab><map>\"";
    }
    return read;
}

// The file's text for a table of scores.
std::string table_text(const std::map<std::string, int64_t>& scores)
{
    std::ostringstream out;
    out << header << '\n';
    for (const auto& [map, score] : scores) {
        out << score << '\t' << map << '\n';
    }
    return out.str();
}

// Keeps a copy of a damaged file and rewrites it with the lines that read; says what was done.
std::string mend(const fs::path& file, const ReadScores& read)
{
    std::error_code error;
    const fs::path aside = copy_aside(file, error);
    std::string complaint = "The best scores in " + file.string() + " are damaged (" + read.damage + "); ";
    if (aside.empty()) {
        // Without a copy the file stays as it is, so nothing of it is lost; the lines that read still count.
        return complaint + "it could not be copied aside (" + error.message() + "), the scores that read are used";
    }
    std::string write_error;
    if (!replace_file(file, table_text(read.scores), &write_error)) {
        return complaint + "copied to " + aside.string() + "; the scores that read are used (" + write_error + ")";
    }
    return complaint + "copied to " + aside.string() + ", " + std::to_string(read.scores.size()) +
           " scores that read are kept";
}

} // namespace

BestScores BestScores::load(const fs::path& file, std::string* complaint)
{
    // Another game saving at this moment finishes first.
    const FileLock lock(file);
    ReadScores read = read_scores(file);
    if (!read.unreadable.empty() && complaint != nullptr) {
        *complaint = "The best scores in " + file.string() + " cannot be read (" + read.unreadable + "); none are used";
    }
    if (!read.damage.empty()) {
        const std::string said = mend(file, read);
        if (complaint != nullptr) {
            *complaint = said;
        }
    }
    BestScores table;
    table.scores = std::move(read.scores);
    return table;
}

std::optional<int64_t> BestScores::best(const std::string& map) const
{
    const auto found = scores.find(map);
    return found == scores.end() ? std::nullopt : std::optional<int64_t>(found->second);
}

bool BestScores::record(const std::string& map, int64_t score)
{
    // A line of the file names one map: a name that would break it is not kept.
    if (map.empty() || map.find_first_of("\n\r") != std::string::npos) {
        return false;
    }
    const auto found = scores.find(map);
    if (found != scores.end() && found->second >= score) {
        return false;
    }
    scores[map] = score;
    return true;
}

bool BestScores::save(const fs::path& file, std::string* error, std::string* complaint)
{
    // What another game saved since this one read the file is kept: the two tables are merged, each map
    // keeping the better score, under a lock so that the other game's save waits for this one.
    const FileLock lock(file);
    ReadScores on_disk = read_scores(file);
    if (!on_disk.unreadable.empty()) {
        // What is there was never read: it is not written over.
        if (error != nullptr) {
            *error = "cannot write " + file.string() + ": it cannot be read (" + on_disk.unreadable + ")";
        }
        return false;
    }
    if (!on_disk.damage.empty()) {
        const std::string said = mend(file, on_disk);
        if (complaint != nullptr) {
            *complaint = said;
        }
    }
    for (const auto& [map, score] : on_disk.scores) {
        const auto mine = scores.find(map);
        if (mine == scores.end() || mine->second < score) {
            scores[map] = score;
        }
    }
    return replace_file(file, table_text(scores), error);
}

std::string BestScores::key_for(const fs::path& beatmap_path)
{
    return (beatmap_path.parent_path().filename() / beatmap_path.filename()).string();
}
