/*
 * Looks up an action's two names in tables indexed by its KeyAction value, and answers questions
 * about the keys bound to actions. KeyBindings keeps two slots per action in the same order, and a
 * slot of 0 is empty. Both searches must pass over empty slots, since several actions have one.
 */
#include "player_files/player_options.h"

#include <GLFW/glfw3.h>

#include <set>

namespace {
// A name is found by position alone, so this and file_keys must follow the order of KeyAction; a
// missing entry would leave a null pointer at the end.
constexpr std::array<const char*, key_action_count> labels{
    "Left", "Up", "Right", "Down", "Steer left", "Steer right", "Dash", "Ultimate", "Leave the song", "Quick retry"};
constexpr std::array<const char*, key_action_count> file_keys{
    "left", "up", "right", "down", "steer_left", "steer_right", "dash", "ultimate", "leave", "quick_retry"};
} // namespace

// at() throws std::out_of_range for KeyAction::count, which is no action.
const char* action_label(KeyAction action) { return labels.at(static_cast<size_t>(action)); }
const char* action_key(KeyAction action) { return file_keys.at(static_cast<size_t>(action)); }

KeyBindings KeyBindings::defaults()
{
    KeyBindings b;
    b.of(KeyAction::left) = {GLFW_KEY_J, GLFW_KEY_LEFT};
    b.of(KeyAction::up) = {GLFW_KEY_I, GLFW_KEY_UP};
    b.of(KeyAction::right) = {GLFW_KEY_L, GLFW_KEY_RIGHT};
    b.of(KeyAction::down) = {GLFW_KEY_K, GLFW_KEY_DOWN};
    b.of(KeyAction::steer_left) = {GLFW_KEY_A, 0};
    b.of(KeyAction::steer_right) = {GLFW_KEY_D, 0};
    b.of(KeyAction::dash) = {GLFW_KEY_LEFT_SHIFT, 0};
    b.of(KeyAction::ultimate) = {GLFW_KEY_E, 0};
    b.of(KeyAction::leave) = {GLFW_KEY_H, 0};
    b.of(KeyAction::quick_retry) = {GLFW_KEY_GRAVE_ACCENT, 0};
    return b;
}

std::optional<KeyAction> KeyBindings::action_of(int key) const
{
    // Without this, 0 would match the first empty slot: steer_left's second, with the defaults.
    if (key == 0) {
        return std::nullopt;
    }
    // A key bound to two actions does the one that comes first in KeyAction.
    for (size_t a = 0; a < keys.size(); ++a) {
        if (keys[a][0] == key || keys[a][1] == key) {
            return static_cast<KeyAction>(a);
        }
    }
    return std::nullopt;
}

bool KeyBindings::binds_a_key_twice() const
{
    std::set<int> seen;
    for (const auto& pair : keys) {
        for (const int key : pair) {
            // insert().second is false when the key was already seen, in whichever slot or action.
            if (key != 0 && !seen.insert(key).second) {
                return true;
            }
        }
    }
    return false;
}
