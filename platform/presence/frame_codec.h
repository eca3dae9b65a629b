#pragma once
// The presence socket's framing: an 8-byte header (opcode, then payload length, both little-endian
// uint32) followed by the JSON payload.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace presence_ipc {

enum class Opcode : std::uint32_t {
    handshake = 0,
    frame = 1,
    close = 2,
    ping = 3,
    pong = 4,
};

constexpr std::size_t frame_header_bytes = 8;
// Neither side sends more than this in one frame, header included; a payload may be no longer than
// this either, whatever its header claims.
constexpr std::size_t max_frame_bytes = 64 * 1024;

struct Frame {
    Opcode opcode;
    std::string payload;
};

// Header and payload in one block ready for a single write; nothing if it would exceed max_frame_bytes.
std::optional<std::string> encode_frame(Opcode opcode, std::string_view payload);

// Reassembles frames from whatever pieces the socket hands over. Once the stream turns out to be
// unusable (an unknown opcode, a length over the limit) it stays failed: the connection has to go.
class FrameReader {
public:
    void feed(std::string_view bytes);
    // The next complete frame, or nothing when more bytes are needed or the stream failed.
    std::optional<Frame> next();
    bool failed() const { return broken; }
    // Bytes held that do not yet form a frame.
    std::size_t buffered() const { return buffer.size() - consumed; }

private:
    std::string buffer;
    std::size_t consumed = 0;
    bool broken = false;
};

} // namespace presence_ipc
