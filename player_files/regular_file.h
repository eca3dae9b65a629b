#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What reading one of the player's files gave.
struct FileText {
    // Its bytes (no more than the limit asked for and one byte past it); none when it could not be read.
    std::optional<std::string> text;
    // There is no file by that name (the usual first start).
    bool missing = false;
    // Why a file that is there could not be read ("not a regular file", or the system's reason).
    std::string problem;
};

// Reads `file` (through links) when it is a regular file. Anything else in its place (a FIFO, a device, a
// folder) is refused without waiting: opening a FIFO to read waits for a writer, which would hold the game
// still with no window and no word. At most `limit` + 1 bytes are read, to know a file is too large.
FileText read_regular_file(const std::filesystem::path& file, size_t limit = SIZE_MAX - 1);
