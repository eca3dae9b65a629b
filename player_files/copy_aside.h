#pragma once
#include <filesystem>
#include <system_error>

// Copies a file the game could not use beside itself, as "<name>.damaged" (then "<name>.damaged-2", and
// on), never over an earlier copy, for the player to look at or mend before a new one is written in its
// place. The copy's name, or empty (and why in `error`) when it cannot be made.
std::filesystem::path copy_aside(const std::filesystem::path& file, std::error_code& error);
