#include "player_files/leaderboard_file.h"

#include <filesystem>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player_files/regular_file.h"

int32_t parse_score(const std::string& line)
{
    const size_t separator = line.find("||");
    if (separator == std::string::npos) {
        return 0;
    }
    size_t i = separator + 2;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    // Accumulated as a negative number so that the lowest 32-bit value fits; saturates at the ends
    // instead of overflowing as atoi would.
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        value = value * 10 - (line[i] - '0');
        if (value < lowest) {
            value = lowest;
        }
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<int32_t>::max()) {
            value = std::numeric_limits<int32_t>::max();
        }
    }
    return static_cast<int32_t>(value);
}

std::vector<std::string> read_leaderboard_lines(const std::string& path)
{
    std::vector<std::string> lines;
    FileText whole = read_regular_file(path);
    if (!whole.text) {
        if (!whole.problem.empty()) {
            std::fprintf(stderr, "%s cannot be read (%s)\n", path.c_str(), whole.problem.c_str());
        }
        std::printf("issues");
        return lines;
    }
    std::istringstream in_file(std::move(*whole.text));
    char name[leaderboard_line_limit + 1];
    // A line that does not fit the buffer fails the read, which ends the list there.
    while (in_file.getline(name, sizeof name)) {
        lines.emplace_back(name);
    }
    return lines;
}

namespace {

// Whether the open file is empty or not a regular file, or its last byte is a line feed.
bool ends_with_line_end(int fd)
{
    struct stat status {};
    char last = '\n';
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        if (::pread(fd, &last, 1, status.st_size - 1) != 1) {
            last = '\n';
        }
    }
    return last == '\n';
}

} // namespace

bool append_leaderboard_entry(const std::string& name, uint32_t score, const std::string& path, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "The score could not be saved to %s: %s\n", path.c_str(), why.c_str());
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    std::string line = name + "||" + std::to_string(score) + "\n";
    // The player's data folder may not exist yet (the installed game's first run).
    if (const std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    // Another game saving its run at the same moment waits: each line goes on whole after the other.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(std::strerror(code));
    }
    // A last line without its line end (a file edited by hand) would swallow the entry: end it first.
    if (!ends_with_line_end(fd)) {
        line.insert(0, "\n");
    }
    // The line goes on whole or not at all: what a full disk took of it is cut off again, so that no part
    // of it is ever read as an entry of its own.
    std::string_view rest = line;
    int write_error = 0;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            write_error = written < 0 ? errno : ENOSPC;
            break;
        }
        rest.remove_prefix(static_cast<size_t>(written));
    }
    if (write_error != 0) {
        // (A device in the file's place has nothing to cut.)
        const bool cut = !S_ISREG(before.st_mode) || ::ftruncate(fd, before.st_size) == 0;
        ::close(fd);
        return fail(std::string(std::strerror(write_error)) +
                    (cut ? "" : "; part of the line may be left in the file"));
    }
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = synced ? 0 : errno;
    ::close(fd);
    if (!synced) {
        std::fprintf(stderr, "The score written to %s may not have reached the disk: %s\n", path.c_str(),
                     std::strerror(sync_error));
        if (error != nullptr) {
            *error = std::strerror(sync_error);
        }
        return false;
    }
    return true;
}
