/*
 * Opens a file for appending and flushes after each write; without an open file, writing does
 * nothing.
 */
#include "game/line_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

LineLog LineLog::from_environment(const char* variable)
{
    const char* path = std::getenv(variable);
    // getenv gives null for an unset variable, which a std::string must not be built from, so it
    // becomes the empty path.
    return LineLog(path != nullptr ? path : "", variable);
}

LineLog::LineLog(const std::string& path, const char* variable)
{
    if (path.empty()) {
        return;
    }
    // "e": not handed to child processes.
    file.reset(std::fopen(path.c_str(), "ae"));
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s cannot be opened: %s\n", variable, path.c_str(), std::strerror(errno));
    }
}

void LineLog::write(std::string_view line)
{
    if (file == nullptr) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file.get());
    std::fflush(file.get());
}
