#pragma once
#include <optional>
#include <string>

// The names keys go by in the settings file and on the options screen ("J", "Left", "Left Shift", "F5"),
// for the keys a player can bind. The GLFW key code of a name, and the name of a code (empty for a key
// without one).
std::optional<int> key_code(const std::string& name);
std::string key_name(int code);
