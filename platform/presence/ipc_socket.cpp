/*
 * Connects to a local Unix stream socket and moves bytes over it without blocking. The connection
 * search tries numbered names in one directory and keeps the first that accepts. Sending and
 * receiving turn errno into an IoStatus and retry only when a signal interrupted the call; waiting
 * for a busy socket is left to the caller.
 */
#include "platform/presence/ipc_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace presence_ipc {

std::string socket_directory()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset, and the next name is tried.
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "/tmp";
}

UniqueFd connect_to_peer(const std::string& directory)
{
    for (int index = 0; index < 10; ++index) {
        std::string path = directory;
        if (!path.empty() && path.back() != '/') {
            path.push_back('/');
        }
        path += "discord-ipc-" + std::to_string(index);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The terminating zero must fit too, hence >=: with Linux's 108-byte sun_path the longest
        // path is 107 characters.
        if (path.size() >= sizeof(address.sun_path)) {
            return {}; // the other names are just as long
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

        // Non-blocking from creation, so connect cannot stall either; close-on-exec keeps the
        // socket out of programs the process starts.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) {
            return {};
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return fd;
        }
    }
    return {};
}

IoResult send_some(int fd, std::string_view bytes)
{
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the
        // process by default. The count may be less than bytes.size(); the rest has to be sent
        // again.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            return {IoStatus::done, static_cast<std::size_t>(sent)};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {IoStatus::would_block};
        }
        if (errno == EPIPE || errno == ECONNRESET) {
            return {IoStatus::closed, 0, errno};
        }
        return {IoStatus::failed, 0, errno};
    }
}

IoResult receive_some(int fd, char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, capacity, 0);
        if (got > 0) {
            return {IoStatus::done, static_cast<std::size_t>(got)};
        }
        // The peer closed in order, so there is no errno to report. A zero capacity would also end
        // up here.
        if (got == 0) {
            return {IoStatus::closed};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {IoStatus::would_block};
        }
        if (errno == ECONNRESET) {
            return {IoStatus::closed, 0, errno};
        }
        return {IoStatus::failed, 0, errno};
    }
}

} // namespace presence_ipc
