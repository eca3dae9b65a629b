#include "player_files/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileText read_regular_file(const std::filesystem::path& file, size_t limit)
{
    FileText read;
    // Without O_NONBLOCK, opening a FIFO waits until something opens it to write.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A folder on the way that is a file is no file either.
        read.missing = errno == ENOENT || errno == ENOTDIR;
        read.problem = read.missing ? "" : std::strerror(errno);
        return read;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        read.problem = S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close(fd);
        return read;
    }
    // A regular file reads the same with O_NONBLOCK as without.
    std::string text;
    const size_t most = limit + 1;
    char chunk[1 << 16];
    while (text.size() < most) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, most - text.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            read.problem = std::strerror(errno);
            ::close(fd);
            return read;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    read.text = std::move(text);
    return read;
}
