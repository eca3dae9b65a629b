/*
 * Turns GLFW key codes into names and names back into codes by the same three steps: letters and
 * digits by character value, F1 to F12 by arithmetic, the rest by a search of one shared table. As
 * both directions use that table, the name given for a code reads back as that code.
 */
#include "player_files/key_names.h"

#include <GLFW/glfw3.h>

#include <array>
#include <utility>

namespace {

struct Named {
    int code;
    const char* name;
};

// Letters, digits and F1–F12 are made from their codes; the rest are listed.
constexpr std::array<Named, 32> other_keys{{
    {GLFW_KEY_SPACE, "Space"},
    {GLFW_KEY_APOSTROPHE, "'"},
    {GLFW_KEY_COMMA, ","},
    {GLFW_KEY_MINUS, "-"},
    {GLFW_KEY_PERIOD, "."},
    {GLFW_KEY_SLASH, "/"},
    {GLFW_KEY_SEMICOLON, ";"},
    {GLFW_KEY_EQUAL, "="},
    {GLFW_KEY_LEFT_BRACKET, "["},
    {GLFW_KEY_BACKSLASH, "\\"},
    {GLFW_KEY_RIGHT_BRACKET, "]"},
    {GLFW_KEY_GRAVE_ACCENT, "`"},
    {GLFW_KEY_ENTER, "Enter"},
    {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_BACKSPACE, "Backspace"},
    {GLFW_KEY_INSERT, "Insert"},
    {GLFW_KEY_DELETE, "Delete"},
    {GLFW_KEY_RIGHT, "Right"},
    {GLFW_KEY_LEFT, "Left"},
    {GLFW_KEY_DOWN, "Down"},
    {GLFW_KEY_UP, "Up"},
    {GLFW_KEY_PAGE_UP, "Page Up"},
    {GLFW_KEY_PAGE_DOWN, "Page Down"},
    {GLFW_KEY_HOME, "Home"},
    {GLFW_KEY_END, "End"},
    {GLFW_KEY_LEFT_SHIFT, "Left Shift"},
    {GLFW_KEY_LEFT_CONTROL, "Left Ctrl"},
    {GLFW_KEY_LEFT_ALT, "Left Alt"},
    {GLFW_KEY_RIGHT_SHIFT, "Right Shift"},
    {GLFW_KEY_RIGHT_CONTROL, "Right Ctrl"},
    {GLFW_KEY_RIGHT_ALT, "Right Alt"},
    {GLFW_KEY_CAPS_LOCK, "Caps Lock"},
}};

} // namespace

std::string key_name(int code)
{
    // GLFW numbers these keys by their ASCII characters, so the code itself is the one-letter
    // name: 74 gives "J".
    if ((code >= GLFW_KEY_A && code <= GLFW_KEY_Z) || (code >= GLFW_KEY_0 && code <= GLFW_KEY_9)) {
        return std::string(1, static_cast<char>(code));
    }
    if (code >= GLFW_KEY_F1 && code <= GLFW_KEY_F12) {
        return "F" + std::to_string(code - GLFW_KEY_F1 + 1);
    }
    for (const Named& key : other_keys) {
        if (key.code == code) {
            return key.name;
        }
    }
    return {};
}

std::optional<int> key_code(const std::string& name)
{
    // Capitals only: "j" goes on to the table, matches nothing there and has no code.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        return name[0];
    }
    if (name.size() >= 2 && name[0] == 'F') {
        const std::string number = name.substr(1);
        // Both checks must come before std::stoi, which throws on text that is no number or is too
        // large. "F05" passes and gives F5; "F13" passes too, but fails the range below and ends
        // without a code.
        if (number.find_first_not_of("0123456789") == std::string::npos && number.size() <= 2) {
            const int n = std::stoi(number);
            if (n >= 1 && n <= 12) {
                return GLFW_KEY_F1 + n - 1;
            }
        }
    }
    for (const Named& key : other_keys) {
        if (name == key.name) {
            return key.code;
        }
    }
    return std::nullopt;
}
