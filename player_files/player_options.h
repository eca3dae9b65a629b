#pragma once
#include <array>
#include <optional>
#include <string>

#include "player_files/display_options.h"

// What a bindable key does in a song.
enum class KeyAction { left, up, right, down, steer_left, steer_right, dash, ultimate, leave, quick_retry, count };
constexpr size_t key_action_count = static_cast<size_t>(KeyAction::count);

// The options screen's name for an action ("Left", "Steer left", "Leave the song"), and the settings
// file's ("left", "steer_left", "leave").
const char* action_label(KeyAction action);
const char* action_key(KeyAction action);

// The keys of the song's actions, two per action (0: none). The defaults are the game's own: J, I, L, K
// and the arrows for the four directions, A and D to steer, Left Shift to dash, E for the ultimate, H to
// leave the song, and the key left of 1 (held) to start the song again.
struct KeyBindings {
    std::array<std::array<int, 2>, key_action_count> keys{};

    static KeyBindings defaults();
    std::array<int, 2>& of(KeyAction action) { return keys[static_cast<size_t>(action)]; }
    const std::array<int, 2>& of(KeyAction action) const { return keys[static_cast<size_t>(action)]; }
    // The action a key does, if any.
    std::optional<KeyAction> action_of(int key) const;
    // Whether one key is in two places (two actions, or both slots of one).
    bool binds_a_key_twice() const;
    bool operator==(const KeyBindings&) const = default;
};

// The player's options, as the settings file keeps them; what each may hold is in option_rules.h. The
// defaults: full volumes, no offset, the default keys, a window with vsync and no frame time shown,
// judgement marks shown and no hit-error meter.
struct PlayerOptions {
    // Percent, 0..100.
    int master_volume = 100;
    int music_volume = 100;
    int effects_volume = 100;
    // How much later than the game thinks the player hears the music (wireless headphones: 150–250 ms),
    // −300..300 ms: the beats are due that much later.
    int audio_offset_ms = 0;
    KeyBindings keys = KeyBindings::defaults();
    DisplayOptions display;
    // A "PERFECT", "GOOD", "BAD" or "MISS" at the ring where each circle was judged or let go.
    bool judgement_marks = true;
    // A bar under the ship showing how early or late each hit came, for finding one's own timing.
    bool hit_error_meter = false;

    bool operator==(const PlayerOptions&) const = default;
};
