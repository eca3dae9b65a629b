#pragma once
#include <cstdint>
#include <memory>

#include "beatmap/beat_timeline.h"
#include "player_files/replay.h"
#include "rules/fight_plan.h"

// The players a fight is measured with, playing by the same rules and in the same steps as a person, none
// of them dodging, dashing or firing the ultimate:
// - `perfect` presses every circle on its beat and steers under its target (the healing structure while
//   one stands, else the boss) as it is now;
// - `good` plays as a good person does: each press off its beat by a normal error of 18 ms, one circle in
//   fifty let go, and steering toward the target as it was seen a quarter of a second before, stopping
//   once it is within the ship's own width;
// - `steady` steers as `good` does and presses on the beat, but lets every fifth circle go;
// - `idle` presses nothing.
enum class ModelPlayer { perfect, good, steady, idle };
inline constexpr ModelPlayer model_players[] = {ModelPlayer::perfect, ModelPlayer::good, ModelPlayer::steady,
                                                ModelPlayer::idle};
const char* model_player_name(ModelPlayer player);

class SongState;

// Where the model players aim: under the healing structure while one stands (it heals the boss faster than
// the shots hurt it), else under the boss.
float model_target_x(const SongState& song);
// Which way to steer from `ship_x` toward `target_x`: -1 left, 1 right, 0 when within `slack` of it.
float steering_toward(float target_x, float ship_x, float slack);
// Where the perfect player steers now.
float model_steering(const SongState& song);

// How a simulated play ended.
struct FightOutcome {
    // PlayResult::won or PlayResult::lost.
    PlayResult result = PlayResult::lost;
    // The song time (ms) of the step it ended in.
    float at_ms = 0.f;
    // What was left, 0..1 of the start.
    float boss_left = 0.f;
    float ship_left = 0.f;
};

// A map's fight played without a window, a GL context or sound, in the game's steps.
class FightSimulation {
public:
    explicit FightSimulation(const Beatmap& beatmap);

    // With `recording`, the play is also kept as a replay is: the song time of each step and the model's
    // presses and steering as inputs (stamped as a person's would be), its result, score and counts.
    FightOutcome play(const FightPlan& plan, ModelPlayer player, uint64_t seed, Replay* recording = nullptr) const;

    // The song time of the map's last object, in ms.
    float last_object_ms() const { return last_object; }

private:
    BeatTimeline timeline;
    float last_object = 0.f;
};
