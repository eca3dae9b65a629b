// The folders depend on each other in one direction only: the shell knows screens only through their
// interface, the rules and the entities know nothing of the song level that holds them (nor of GL, sound or
// the window), the player's files know nothing of the game that uses them, nothing but the program's own
// folder reaches into it, and no two folders include each other, however indirectly. Read from the sources'
// own #include lines; the build enforces the same (each folder's library sees only the folders it links),
// this states it where it can be read.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> folders = {"main",     "app",      "render",      "game",    "rules",
                                          "entities", "geometry", "beatmap",     "screens", "audio",
                                          "presence", "platform", "player_files"};

// Folder -> the other folders its files include, and for each such pair one file that does it; and the
// files that include a header private to another folder (one named *_internal.h).
struct IncludeGraph {
    std::map<std::string, std::set<std::string>> edges;
    std::map<std::pair<std::string, std::string>, std::string> witness;
    std::vector<std::string> private_reached;
};

// What a `#include "..."` line names, or nothing.
std::string included_path(const std::string& line)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') {
        return {};
    }
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) {
        return {};
    }
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') {
        return {};
    }
    const size_t end = line.find('"', at + 1);
    return end == std::string::npos ? std::string() : line.substr(at + 1, end - at - 1);
}

IncludeGraph read_includes()
{
    IncludeGraph graph;
    const fs::path root(ZYNDRA_SOURCE_DIR);
    // The tests, benchmarks and tools may include any folder, but not what a folder keeps to itself.
    std::vector<std::string> scanned = folders;
    scanned.insert(scanned.end(), {"tests", "bench", "tools"});
    for (const std::string& folder : scanned) {
        const bool is_source_folder = std::find(folders.begin(), folders.end(), folder) != folders.end();
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& file = entry.path();
            if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp")) {
                continue;
            }
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                const fs::path included = included_path(line);
                const std::string target = included.has_parent_path() ? included.begin()->string() : std::string();
                if (included.stem().string().ends_with("_internal") &&
                    fs::relative(file, root).parent_path() != included.parent_path()) {
                    graph.private_reached.push_back(fs::relative(file, root).string() + " includes " +
                                                    included.string());
                }
                if (is_source_folder && !target.empty() && target != folder &&
                    std::find(folders.begin(), folders.end(), target) != folders.end()) {
                    graph.edges[folder].insert(target);
                    graph.witness.emplace(std::make_pair(folder, target), fs::relative(file, root).string());
                }
            }
        }
    }
    return graph;
}

// A chain of folders that leads back to its start, or nothing.
std::vector<std::string> find_circle(const IncludeGraph& graph)
{
    std::map<std::string, int> mark; // 0 unseen, 1 on the current path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
        mark[folder] = 1;
        path.push_back(folder);
        const auto out = graph.edges.find(folder);
        if (out != graph.edges.end()) {
            for (const std::string& next : out->second) {
                if (mark[next] == 1) {
                    circle.assign(std::find(path.begin(), path.end(), next), path.end());
                    circle.push_back(next);
                    return true;
                }
                if (mark[next] == 0 && visit(next)) {
                    return true;
                }
            }
        }
        path.pop_back();
        mark[folder] = 2;
        return false;
    };
    for (const std::string& folder : folders) {
        if (mark[folder] == 0 && visit(folder)) {
            break;
        }
    }
    return circle;
}

TEST(FolderLayoutTest, TheShellKnowsNoGameplayAndNoFoldersIncludeEachOtherInACircle)
{
    const IncludeGraph graph = read_includes();
    ASSERT_FALSE(graph.edges.empty()) << "no sources found under " << ZYNDRA_SOURCE_DIR;

    for (const char* forbidden : {"game", "entities", "screens"}) {
        const auto seen = graph.witness.find({"app", forbidden});
        EXPECT_EQ(seen, graph.witness.end()) << seen->second << " includes " << forbidden << "/";
    }
    // The rules and the things they move draw nothing, play nothing and know no window.
    for (const char* rules_folder : {"checker", "rules", "entities", "geometry"}) {
        for (const char* forbidden : {"game", "screens", "app", "render", "audio", "platform", "presence"}) {
            const auto seen = graph.witness.find({rules_folder, forbidden});
            EXPECT_EQ(seen, graph.witness.end()) << seen->second << " includes " << forbidden << "/";
        }
    }
    for (const char* forbidden : {"rules", "entities", "beatmap", "player_files"}) {
        const auto seen = graph.witness.find({"geometry", forbidden});
        EXPECT_EQ(seen, graph.witness.end()) << seen->second << " includes " << forbidden << "/";
    }
    for (const char* forbidden : {"app", "game", "screens", "render", "entities", "audio", "presence", "platform"}) {
        const auto seen = graph.witness.find({"player_files", forbidden});
        EXPECT_EQ(seen, graph.witness.end()) << seen->second << " includes " << forbidden << "/";
    }
    for (const std::string& folder : folders) {
        const auto seen = graph.witness.find({folder, "main"});
        EXPECT_EQ(seen, graph.witness.end()) << seen->second << " includes main/";
    }

    for (const std::string& reach : graph.private_reached) {
        ADD_FAILURE() << reach << ", which is private to its folder";
    }

    const std::vector<std::string> circle = find_circle(graph);
    std::string shown;
    for (size_t i = 0; i + 1 < circle.size(); ++i) {
        shown += circle[i] + "/ (" + graph.witness.at({circle[i], circle[i + 1]}) + ") -> ";
    }
    EXPECT_TRUE(circle.empty()) << "include circle: " << shown << (circle.empty() ? "" : circle.back() + "/");
}

} // namespace
