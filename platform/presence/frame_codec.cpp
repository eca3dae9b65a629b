/*
 * Packs a payload into one length-prefixed block and cuts received bytes back into frames. One
 * feed can complete several frames, so next has to be called until it returns nothing. Bytes
 * already handed out stay in the buffer, skipped by consumed, until the following feed erases
 * them. A bad header breaks the reader for good, and both calls then do nothing.
 */
#include "platform/presence/frame_codec.h"

namespace presence_ipc {

namespace {

void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Needs at least four bytes. The unsigned char cast keeps bytes from 0x80 up from sign-extending
// over the others. 2C 01 00 00 gives 300.
std::uint32_t get_u32(std::string_view in)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    }
    return value;
}

// Holds only while the opcodes run from 0 to pong without gaps.
bool known_opcode(std::uint32_t opcode) { return opcode <= static_cast<std::uint32_t>(Opcode::pong); }

} // namespace

std::optional<std::string> encode_frame(Opcode opcode, std::string_view payload)
{
    // The largest payload that passes is 65536 - 8 = 65528 bytes.
    if (payload.size() > max_frame_bytes - frame_header_bytes) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(frame_header_bytes + payload.size());
    put_u32(out, static_cast<std::uint32_t>(opcode));
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

void FrameReader::feed(std::string_view bytes)
{
    if (broken) {
        return;
    }
    // Drop what earlier frames used up before growing, so the buffer stays about one frame long.
    if (consumed > 0) {
        buffer.erase(0, consumed);
        consumed = 0;
    }
    buffer.append(bytes);
}

std::optional<Frame> FrameReader::next()
{
    if (broken) {
        return std::nullopt;
    }
    const std::string_view pending = std::string_view(buffer).substr(consumed);
    if (pending.size() < frame_header_bytes) {
        return std::nullopt;
    }
    const std::uint32_t opcode = get_u32(pending.substr(0, 4));
    const std::uint32_t length = get_u32(pending.substr(4, 4));
    // Judged on the header alone, so a hostile length is refused before anything is allocated for it.
    if (!known_opcode(opcode) || length > max_frame_bytes) {
        broken = true;
        buffer.clear();
        consumed = 0;
        return std::nullopt;
    }
    // The payload is still incomplete: consumed stays put, so the same header is read again after
    // the next feed.
    if (pending.size() - frame_header_bytes < length) {
        return std::nullopt;
    }
    Frame frame{static_cast<Opcode>(opcode), std::string(pending.substr(frame_header_bytes, length))};
    consumed += frame_header_bytes + length;
    return frame;
}

} // namespace presence_ipc
