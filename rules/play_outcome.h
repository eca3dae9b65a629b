#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "player_files/replay.h"
#include "player_files/scores_database.h"
#include "rules/play_results.h"

// How a song's play ended, handed from the song to the results screen that follows it.
struct PlayOutcome {
    // The song's title, with a library map's difficulty: "Title [Hard]".
    std::string title;
    std::string beatmap_path;
    // A built-in song's map keeps no offset of its own.
    bool from_library = false;
    PlayResult result = PlayResult::won;
    // The points the song's play made.
    int64_t score = 0;
    PlayResults results;
    // The map's offset the play was made with (besides the game's own).
    int32_t map_offset_ms = 0;
    // Whether it was a play at all (a song quit in its lead-in is none), and whether it is in the scores.
    bool counted = false;
    bool kept = false;
    // What the play was practised with.
    Practice practice;
    // The play's replay, to watch; none for a play that was none.
    std::shared_ptr<const Replay> replay;
};

// Where a song played from song select leaves its outcome for the results screen queued after it; a retry
// leaves its own there in its turn. Empty until a play ends.
using PlayOutcomeSlot = std::shared_ptr<std::optional<PlayOutcome>>;
