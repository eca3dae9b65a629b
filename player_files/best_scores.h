#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

// The best score the player made on each library map, kept in a small file of their own
// ($XDG_DATA_HOME/zyndra/best-scores.txt): a header line, then "<score>\t<map>" per map, the map named as
// "<set folder>/<file>" so it survives the songs folder moving. Written whole to a temporary file and
// renamed over the old one, merged under a lock with what another game saved meanwhile. A damaged file is
// reported, copied aside under a name no earlier copy has (".damaged", ".damaged-2", ...) and rewritten
// with every line that reads: it never stops the game. The run's leaderboard is another file.
class BestScores {
public:
    // Reads `file` (a missing one is an empty table); a complaint about a damaged one goes to `complaint`.
    static BestScores load(const std::filesystem::path& file, std::string* complaint = nullptr);

    std::optional<int64_t> best(const std::string& map) const;
    // True when `score` beats the map's best (or is its first), which it then becomes.
    bool record(const std::string& map, int64_t score);
    // Writes the table over what the file holds now, each map keeping the better of the two scores (this
    // table takes the file's better ones too). False (and why in `error`) when the file cannot be written;
    // the old one is then untouched. A complaint about a damaged file goes to `complaint`.
    bool save(const std::filesystem::path& file, std::string* error = nullptr, std::string* complaint = nullptr);

    // "<set folder>/<file>" of a map file.
    static std::string key_for(const std::filesystem::path& beatmap_path);

private:
    std::map<std::string, int64_t> scores;
};
