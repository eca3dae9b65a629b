/*
 * Decides which keys may be bound, by tests in a fixed order where the first that fails gives the
 * reason: a fixed key that is also taken is reported as fixed.
 */
#include "player_files/option_rules.h"

#include <GLFW/glfw3.h>

#include "player_files/key_names.h"

bool is_fixed_key(int key)
{
    switch (key) {
    case GLFW_KEY_SPACE:
    case GLFW_KEY_R:
    case GLFW_KEY_P:
    case GLFW_KEY_COMMA:
    case GLFW_KEY_PERIOD:
    case GLFW_KEY_ESCAPE: return true;
    default: return false;
    }
}

bool is_pause_panel_key(int key)
{
    switch (key) {
    case GLFW_KEY_UP:
    case GLFW_KEY_DOWN:
    case GLFW_KEY_TAB:
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return true;
    default: return false;
    }
}

std::optional<KeyRefusal> binding_refusal(const KeyBindings& keys, KeyAction action, size_t slot, int key)
{
    // Escape and keypad Enter already stop here, as key_names.cpp has no name for them.
    if (key_name(key).empty()) {
        return KeyRefusal{KeyRefusal::Why::unnamed};
    }
    if (is_fixed_key(key)) {
        return KeyRefusal{KeyRefusal::Why::fixed};
    }
    if (action == KeyAction::quick_retry && is_pause_panel_key(key)) {
        return KeyRefusal{KeyRefusal::Why::pause_panel};
    }
    // With J in slot 0 of an action, J is accepted again for slot 0 but refused as taken for slot
    // 1.
    if (const auto holder = keys.action_of(key); holder && !(*holder == action && keys.of(action)[slot] == key)) {
        return KeyRefusal{KeyRefusal::Why::taken, *holder};
    }
    return std::nullopt;
}
