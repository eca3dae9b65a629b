#pragma once
// Finding and talking to the chat client's local socket: discord-ipc-0 .. discord-ipc-9 in the runtime
// folder. The socket is non-blocking; the worker waits for it with poll().
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/presence/unique_fd.h"

namespace presence_ipc {

// The folder the sockets live in: $XDG_RUNTIME_DIR, else $TMPDIR, $TMP, $TEMP, else /tmp (empty
// variables count as unset).
std::string socket_directory();

// Connects to the first of discord-ipc-0 .. discord-ipc-9 in directory that accepts; an empty UniqueFd
// when none does. The descriptor is non-blocking and close-on-exec.
UniqueFd connect_to_peer(const std::string& directory);

enum class IoStatus {
    done,        // everything asked for moved
    would_block, // the socket can take or give nothing right now
    closed,      // the peer hung up
    failed,      // errno tells why
};

struct IoResult {
    IoStatus status;
    std::size_t bytes = 0;
    int error = 0; // errno when status is failed
};

// One send() of as much of bytes as the socket takes, without SIGPIPE when the peer is gone.
IoResult send_some(int fd, std::string_view bytes);
// One recv() into buffer.
IoResult receive_some(int fd, char* buffer, std::size_t capacity);

} // namespace presence_ipc
