#pragma once
#include <cstdint>
#include <memory>

#include "beatmap/beat_timeline.h"
#include "game/fight_plan.h"
#include "player_files/replay.h"

class TextureCatalogue;

// The players a fight is measured with, playing by the same rules and in the same steps as a person:
// `perfect` presses every circle on its beat and steers under the healing structure while one stands, else
// under the boss (no dash, no ultimate); `steady` does the same but lets every fifth circle go; `idle`
// presses nothing.
enum class ModelPlayer { perfect, steady, idle };
const char* model_player_name(ModelPlayer player);

class SongState;

// Where the model players steer now: under the healing structure while one stands (it heals the boss faster
// than the shots hurt it), else under the boss; -1 left, 1 right, 0 when within reach of it.
float model_steering(const SongState& song);

// How a simulated play ended.
struct FightOutcome {
    // level_won or level_lost.
    int32_t result = 0;
    // The song time (ms) of the step it ended in.
    float at_ms = 0.f;
    // What was left, 0..1 of the start.
    float boss_left = 0.f;
    float ship_left = 0.f;
};

// A map's fight played without a window, a GL context or sound, in the game's steps.
class FightSimulation {
public:
    // `sizes` gives the pictures' sizes the collisions are measured with (see TextureCatalogue::sizes_only).
    FightSimulation(const Beatmap& beatmap, TextureCatalogue& sizes);

    // With `recording`, the play is also kept as a replay is: the song time of each step and the model's
    // presses and steering as inputs (stamped as a person's would be), its result, score and counts.
    FightOutcome play(const FightPlan& plan, ModelPlayer player, uint64_t seed, Replay* recording = nullptr) const;

    // The song time of the map's last object, in ms.
    float last_object_ms() const { return last_object; }

private:
    BeatTimeline timeline;
    TextureCatalogue& sizes;
    float last_object = 0.f;
};
