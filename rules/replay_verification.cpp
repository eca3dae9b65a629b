/*
 * Checks one replay file from reading to verdict: the file is read, its rules identity compared,
 * its song found, the map parsed and its timing examined, and only then is the fight played. Each
 * stage that fails prints its reason on standard error and returns 2. Only a fight that was played
 * prints to standard output, returning 0 or 1. Map files given by the caller are tried before the
 * built-in songs' own files and the library.
 */
#include "rules/replay_verification.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "beatmap/beatmap_reader.h"
#include "player_files/player_library.h"
#include "player_files/replay_file.h"
#include "player_files/scores_database.h"
#include "rules/fight_plan.h"
#include "rules/replay_check.h"
#include "rules/replay_song.h"
#include "rules/rules_identity.h"
#include "rules/song_table.h"

namespace {

// The song a map named by its file plays as: the built-in song of that title when the replay was played on
// one (its boss and ship are the song's), else a library map where it lies.
std::optional<Song> song_of_map_file(const Replay& replay, const std::string& file)
{
    // Contents decide before any title does, so a file with another MD5 is refused and the caller
    // can try the next one.
    if (beatmap_md5(file) != replay.beatmap_md5) {
        return std::nullopt;
    }
    const std::filesystem::path map(file);
    if (replay.map_source != MapSource::library) {
        // Each song is taken by value, so pointing its folder and file at the given map leaves the
        // built-in table unchanged.
        for (Song song : built_in_songs()) {
            if (map_title_of(song) == replay.map_title) {
                song.folder = map.parent_path().string();
                song.beatmap_file = map.filename().string();
                return song;
            }
        }
        // A replay that names no source goes on and is played as a library map; one that says
        // built-in must match a title above.
        if (replay.map_source == MapSource::built_in) {
            return std::nullopt;
        }
    }
    Song song;
    song.title = replay.map_title;
    song.folder = map.parent_path().string();
    song.beatmap_file = map.filename().string();
    // verify_replay_file picks the parsing rules by this flag.
    song.from_library = true;
    return song;
}

} // namespace

int verify_replay_file(const std::string& path, std::span<const std::string> map_files, PlayerLibrary* library,
                       bool exact)
{
    const ReplayRead read = read_replay_file(path);
    if (!read.ok()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), read.reason.c_str());
        return 2;
    }
    const Replay& replay = *read.replay;
    // Other rules would make another play of the same inputs: such a replay is not judged at all.
    if (rules_of(replay) != current_rules()) {
        std::fprintf(stderr, "%s: made with other rules: %s\n", path.c_str(), identity_text(rules_of(replay)).c_str());
        return 2;
    }

    std::optional<Song> song;
    for (const std::string& file : map_files) {
        // The assignment is the test: the first file that fits ends the search, and a file that
        // does not leaves song empty for the lookup below.
        if ((song = song_of_map_file(replay, file))) {
            break;
        }
    }
    if (!song) {
        ReplaySong found = replay_song(replay, built_in_songs(), library);
        if (!found.song) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), found.problem.c_str());
            return 2;
        }
        song = std::move(found.song);
    }
    const std::string beatmap_path = song->beatmap_path();
    std::ifstream file(beatmap_path, std::ios::binary);
    Beatmap beatmap;
    try {
        // The map is parsed by the rules of the kind of song found, so the same file may be read
        // differently as a library map and as a built-in one.
        beatmap = parse_beatmap(file, nullptr, song->from_library ? BeatmapRules::library : BeatmapRules::built_in);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", beatmap_path.c_str(), error.what());
        return 2;
    }
    // Catches a file that did not open, if parsing has not already thrown, and a map that parsed
    // without a single hit object.
    if (!file.is_open() || beatmap.hitObjects.empty()) {
        std::fprintf(stderr, "%s: its map cannot be read\n", path.c_str());
        return 2;
    }
    if (const std::optional<std::string> problem = map_timing_problem(beatmap, true)) {
        std::fprintf(stderr, "%s: %s\n", beatmap_path.c_str(), problem->c_str());
        return 2;
    }
    const ReplayCheck check = check_replay(replay, beatmap, *song);
    // The line is printed for a mismatch too, with match=no, and the exit value then repeats the
    // verdict as 1.
    std::printf("%s\n", (exact ? check.exact_line(replay) : check.line(replay)).c_str());
    return check.matches(replay) ? 0 : 1;
}
