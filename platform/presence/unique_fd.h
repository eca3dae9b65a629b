/*
 * Gives a descriptor one owner at a time: a move leaves -1 in the source, so just one destructor
 * closes it.
 */
#pragma once
// A file descriptor that closes itself.
#include <unistd.h>
#include <utility>

namespace presence_ipc {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.fd, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd; }
    // Descriptor 0 is valid, so only negative values count as empty.
    explicit operator bool() const { return fd >= 0; }
    // The replacement must not be the descriptor already held, which is closed first.
    void reset(int replacement = -1)
    {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = replacement;
    }

private:
    int fd = -1;
};

} // namespace presence_ipc
