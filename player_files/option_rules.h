#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "player_files/player_options.h"

// What each option may hold: the settings file refuses anything else, the options screen moves within it.

// A whole-number option: from `low` to `high`, moved `step` at a time on the options screen.
struct NumberRule {
    int low;
    int high;
    int step;

    bool allows(int64_t value) const { return value >= low && value <= high; }
    // `value` moved by `steps` steps (negative: down), kept in the range.
    int moved(int value, int steps) const { return std::clamp(value + step * steps, low, high); }
};

// The master, music and effects volumes, in percent.
inline constexpr NumberRule volume_rule{0, 100, 5};
// The audio offset, in ms.
inline constexpr NumberRule offset_rule{-300, 300, 5};

// Keys that keep their one job in a song and cannot be bound: Space continues after a result, R resets,
// P shows the hitboxes, Shift+comma and Shift+period change the speed, Escape leaves a key row waiting for
// a key.
bool is_fixed_key(int key);

// Keys the pause panel answers: Up and Down, Tab and Enter choose on it.
bool is_pause_panel_key(int key);

// Why a key cannot do an action.
struct KeyRefusal {
    // `pause_panel`: the quick retry, held through a pause, would take the key from the panel.
    enum class Why { unnamed, fixed, taken, pause_panel } why;
    // The action that has the key already (taken).
    KeyAction holder = KeyAction::left;
};

// Whether `key` may be the key in `slot` (0 or 1) of `action`, the bindings being `keys`: it needs a name
// (see key_names.h), must not have a fixed job, and may do one action only, in one slot: keeping a key
// where it already is is allowed. The quick retry takes none of the pause panel's keys.
std::optional<KeyRefusal> binding_refusal(const KeyBindings& keys, KeyAction action, size_t slot, int key);
