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

std::optional<KeyRefusal> binding_refusal(const KeyBindings& keys, KeyAction action, size_t slot, int key)
{
    if (key_name(key).empty()) {
        return KeyRefusal{KeyRefusal::Why::unnamed};
    }
    if (is_fixed_key(key)) {
        return KeyRefusal{KeyRefusal::Why::fixed};
    }
    if (const auto holder = keys.action_of(key); holder && !(*holder == action && keys.of(action)[slot] == key)) {
        return KeyRefusal{KeyRefusal::Why::taken, *holder};
    }
    return std::nullopt;
}
