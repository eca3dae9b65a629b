/*
 * Turns one finished play into the three things made from it: a scores row, a replay and the
 * outcome for the results screen. Each conversion reads the play without changing it, so they can
 * be made in any order. The replay's file name, the kept flag and the shared replay come from the
 * caller, because the play itself does not know them.
 */
#include "rules/finished_play.h"

#include "rules/rules_identity.h"

// A play left unfinished still counts once its results hold at least one circle.
bool FinishedPlay::counts() const { return fight_ended(result) || results.circles() > 0; }

PlayRow scores_row_of(const FinishedPlay& play, std::optional<std::string> replay_file)
{
    PlayRow row;
    row.beatmap_md5 = play.beatmap_md5;
    row.played_at = play.played_at;
    row.result = play.result;
    row.score = play.score;
    const PlayResults& results = play.results;
    // Without a circle there is nothing to take a share of, so the row's accuracy keeps its
    // default.
    if (results.circles() > 0) {
        row.accuracy = results.accuracy;
    }
    row.perfect = results.perfect;
    row.good = results.good;
    row.bad = results.bad;
    row.miss = results.miss;
    row.max_combo = results.best_combo;
    // Timing figures need at least one hit; a play that only missed leaves both at the row's
    // defaults.
    if (results.has_hits) {
        row.mean_error_ms = results.mean_error_ms;
        row.unstable_rate = results.unstable_rate;
    }
    row.paused = results.paused;
    row.offset_ms = play.map_offset_ms;
    row.replay = std::move(replay_file);
    row.practice = play.practice;
    return row;
}

Replay replay_of(const FinishedPlay& play)
{
    Replay replay;
    replay.game_version = play.game_version;
    stamp_rules(replay);
    replay.beatmap_md5 = play.beatmap_md5;
    replay.map_title = play.title;
    replay.map_source = play.map_source;
    // No name: the game learns one only at a run's end, after its songs, and the name typed then is that
    // run's player, not necessarily whoever plays next.
    replay.played_at = play.played_at;
    replay.seed = play.seed;
    replay.audio_offset_ms = play.audio_offset_ms;
    replay.map_offset_ms = play.map_offset_ms;
    replay.song_length_ms = play.song_length_ms;
    replay.result = play.result;
    replay.score = play.score;
    replay.perfect = play.results.perfect;
    replay.good = play.results.good;
    replay.bad = play.results.bad;
    replay.miss = play.results.miss;
    replay.max_combo = play.results.best_combo;
    replay.practice = play.practice;
    // The step times and inputs are copied, so the replay stays whole after the play is gone.
    replay.song_times = play.song_times;
    replay.inputs = play.inputs;
    return replay;
}

PlayOutcome outcome_of(const FinishedPlay& play, bool kept, std::shared_ptr<const Replay> replay)
{
    PlayOutcome outcome;
    outcome.title = play.title;
    outcome.beatmap_path = play.beatmap_path;
    outcome.from_library = play.map_source == MapSource::library;
    outcome.result = play.result;
    outcome.score = play.score;
    outcome.results = play.results;
    outcome.map_offset_ms = play.map_offset_ms;
    outcome.practice = play.practice;
    // Counted is worked out from the play, while kept is the caller's word on whether the scores
    // took it.
    outcome.counted = play.counts();
    outcome.kept = kept;
    outcome.replay = std::move(replay);
    return outcome;
}
