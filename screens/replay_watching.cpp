/*
 * Checks that a replay can be played back and queues the levels that show it, leaving the current
 * screen to end itself. The form that takes a file reads it and then goes through the in-memory
 * form, so the song is looked up in one place. A refusal comes back as text with the flow
 * untouched, since nothing is queued until the song is found.
 */
#include "screens/replay_watching.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/screen_flow.h"
#include "game/song_level.h"
#include "player_files/replay_file.h"
#include "rules/replay_song.h"

std::string watch_replay(const GameContext& context, std::shared_ptr<const Replay> replay, std::unique_ptr<Level> after)
{
    if (replay == nullptr) {
        return "This play has no replay";
    }
    const ReplaySong found = replay_song(*replay, context.songs, context.library);
    if (!found.song) {
        return "This replay cannot be watched: " + found.problem;
    }
    if (after != nullptr) {
        // Queued ahead of the song because each call puts its level next: the song, queued last,
        // then runs first and `after` follows it.
        context.flow.queue_next(std::move(after));
    }
    context.flow.queue_next(std::make_unique<SongLevel>(context, *found.song, PlayOutcomeSlot{}, std::move(replay)));
    return {};
}

std::string watch_replay_file(const GameContext& context, const std::filesystem::path& file,
                              std::unique_ptr<Level> after)
{
    ReplayRead read = read_replay_file(file);
    std::string problem =
        read.ok() ? watch_replay(context, std::make_shared<const Replay>(std::move(*read.replay)), std::move(after))
                  : "This replay cannot be watched: " + read.reason;
    if (!problem.empty()) {
        // Said on standard error in full, and on the screen by the file's name.
        std::fprintf(stderr, "%s: %s\n", file.string().c_str(), problem.c_str());
        problem = file.filename().string() + ": " + problem;
    }
    return problem;
}

bool is_replay_file_name(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // The parameter is an unsigned char because tolower is undefined for the negative values a
    // plain char may hold past ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == replay_extension;
}
