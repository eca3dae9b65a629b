#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player_files/play_result.h"
#include "player_files/practice.h"
#include "player_files/replay.h"
#include "player_files/scores_database.h"
#include "rules/play_outcome.h"
#include "rules/play_results.h"

// A play as it ended, in one record: everything its row in the scores, its replay and the outcome its
// results screen shows are made of. Each of those is made from it here, and nowhere else.
struct FinishedPlay {
    // The map and how it was played.
    std::string title; // "Title [Hard]"
    std::string beatmap_path;
    std::string beatmap_md5;
    MapSource map_source = MapSource::library;
    std::string game_version;
    std::string played_at; // UTC, "2026-12-17T15:04:05Z"
    uint64_t seed = 0;
    int32_t audio_offset_ms = 0;
    int32_t map_offset_ms = 0;
    uint32_t song_length_ms = 0;
    Practice practice;
    // How it ended and what it made.
    PlayResult result = PlayResult::quit;
    int64_t score = 0;
    PlayResults results;
    // The song clock at the end of each step, and the player's inputs: what plays it again.
    std::vector<float> song_times;
    std::vector<ReplayInput> inputs;

    // Whether it was a play at all: won or lost, or a circle reached (a song left in its lead-in is none).
    bool counts() const;
};

// Its row in the scores, naming the file its replay was kept under (none: not kept).
PlayRow scores_row_of(const FinishedPlay& play, std::optional<std::string> replay_file);
// Its replay, naming the rules it was made by.
Replay replay_of(const FinishedPlay& play);
// What its results screen shows: whether it was kept in the scores, and its replay to watch.
PlayOutcome outcome_of(const FinishedPlay& play, bool kept, std::shared_ptr<const Replay> replay);
