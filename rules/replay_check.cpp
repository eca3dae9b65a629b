/*
 * Plays a recorded fight through the rules again and sets the outcome against the one the replay
 * states. check_replay builds the fight from the replay's own seed, length and practice, then
 * advances a SongState once per recorded song time, handing over inputs by step number. The final
 * state is copied into a ReplayCheck, whose methods compare and print it. The boss's and ship's
 * end state is printed by exact_line but plays no part in the match.
 */
#include "rules/replay_check.h"

#include <cstdio>

#include "rules/rule_steps.h"

#include "rules/fight_start.h"
#include "rules/play_input.h"
#include "rules/play_results.h"
#include "rules/song_state.h"

namespace {
// The points the key that leaves a song gives.
constexpr int64_t leaving_points = 250;
} // namespace

bool ReplayCheck::matches(const Replay& replay) const
{
    return result == replay.result && score == replay.score && perfect == replay.perfect && good == replay.good &&
           bad == replay.bad && miss == replay.miss && max_combo == replay.max_combo;
}

std::string ReplayCheck::line(const Replay& replay) const
{
    return "score=" + std::to_string(score) + " perfect=" + std::to_string(perfect) + " good=" + std::to_string(good) +
           " bad=" + std::to_string(bad) + " miss=" + std::to_string(miss) + " result=" + play_result_name(result) +
           " match=" + (matches(replay) ? "yes" : "no");
}

std::string ReplayCheck::exact_line(const Replay& replay) const
{
    char end[160];
    std::snprintf(end, sizeof end, " boss_health=%a boss_x=%a boss_y=%a ship_health=%a",
                  static_cast<double>(boss_health), static_cast<double>(boss_position.x),
                  static_cast<double>(boss_position.y), static_cast<double>(ship_health));
    return line(replay) + end;
}

ReplayCheck check_replay(const Replay& replay, const Beatmap& beatmap, const Song& song)
{
    SongState play;
    const FightStart start = fight_start_of(song, beatmap, replay.seed, replay.song_length_ms, replay.practice);
    start_fight_without_window(play, BeatTimeline(beatmap), replay.seed, start);

    bool left = false;
    size_t next = 0;
    // The position in the inputs is kept between calls, so each input is applied at most once.
    // Inputs must be in step order, because one for a later step holds back those behind it.
    const auto deliver_before = [&](size_t step) {
        for (; next < replay.inputs.size() && replay.inputs[next].step <= step; ++next) {
            left = left || replay.inputs[next].action == ReplayAction::leave;
            apply_input(play, replay.inputs[next]);
        }
    };
    // A step of the song is a step of the game's clock at the practice's rate.
    const float step_ms = static_cast<float>(rule_step_ms) * replay.practice.rate();
    // Stops at whichever comes first: the recorded times run out, the fight is won or lost, or the
    // player leaves.
    for (size_t step = 0; step < replay.song_times.size() && play.state == PlayResult::running && !left; ++step) {
        deliver_before(step);
        if (left) {
            break;
        }
        // The recorded time is set before the step because the step launches, fires and sweeps
        // beats by it and does not advance it itself.
        play.song_time = replay.song_times[step];
        play.step(step_ms, arena_size);
    }
    // What came after the last step: leaving, or the pause panel's way out.
    if (play.state == PlayResult::running && !left) {
        // With 600 recorded times the loop runs steps 0 to 599, so inputs numbered 600 are
        // delivered only here.
        deliver_before(replay.song_times.size());
    }

    ReplayCheck check;
    const PlayResults results = results_of(play.record);
    // A win or loss outranks leaving; a fight still running that nobody left counts as quit.
    check.result = play.state != PlayResult::running ? play.state : left ? PlayResult::left : PlayResult::quit;
    check.score = play.score + (check.result == PlayResult::left ? leaving_points : 0);
    check.perfect = results.perfect;
    check.good = results.good;
    check.bad = results.bad;
    check.miss = results.miss;
    check.max_combo = results.best_combo;
    check.boss_health = play.boss.get_health();
    check.boss_position = play.boss.position;
    check.ship_health = play.player.get_health();
    return check;
}
