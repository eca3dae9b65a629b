#include "player_files/best_scores.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "player_files/atomic_file.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view header = "zyndra best scores 1";
}

BestScores BestScores::load(const fs::path& file, std::string* complaint)
{
    BestScores table;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return table;
    }
    std::string line;
    std::string damage;
    if (!std::getline(in, line) || line != header) {
        damage = "it does not start with \"" + std::string(header) + "\"";
    }
    int number = 1;
    while (damage.empty() && std::getline(in, line)) {
        ++number;
        const size_t tab = line.find('\t');
        int64_t score = 0;
        const auto [end, error] =
            std::from_chars(line.data(), line.data() + (tab == std::string::npos ? 0 : tab), score);
        if (tab == std::string::npos || error != std::errc() || end != line.data() + tab || tab + 1 == line.size()) {
            damage = "line " + std::to_string(number) + " is not \"<score><tab><map>\"";
            break;
        }
        table.scores[line.substr(tab + 1)] = score;
    }
    if (damage.empty()) {
        return table;
    }
    // Kept for the player to look at; the game goes on with an empty table.
    const fs::path aside = file.string() + ".damaged";
    std::error_code error;
    fs::rename(file, aside, error);
    if (complaint != nullptr) {
        *complaint = "The best scores in " + file.string() + " are damaged (" + damage + "); " +
                     (error ? "it could not be moved aside: " + error.message() : "moved to " + aside.string()) +
                     ", starting afresh";
    }
    return {};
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

bool BestScores::save(const fs::path& file, std::string* error) const
{
    std::ostringstream out;
    out << header << '\n';
    for (const auto& [map, score] : scores) {
        out << score << '\t' << map << '\n';
    }
    return replace_file(file, out.str(), error);
}

std::string BestScores::key_for(const fs::path& beatmap_path)
{
    return (beatmap_path.parent_path().filename() / beatmap_path.filename()).string();
}
