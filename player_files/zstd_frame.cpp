#include "player_files/zstd_frame.h"

#include <algorithm>
#include <memory>

#include <zstd.h>
#include <zstd_errors.h>

namespace {

struct FreeCompressor {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDecompressor {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// A frame's header: its 4-byte magic number, then a descriptor byte whose bit 2 says it ends with a checksum.
constexpr size_t descriptor_at = 4;
constexpr uint8_t checksum_bit = 1u << 2;

// The largest window a frame may ask the unpacker to hold (16 MB): what the packer's levels use for
// content of any size, and no room for a hostile frame to take more.
constexpr int most_window_log = 24;

// A frame that does not say its size is first unpacked into this much room, over and over, to learn it.
constexpr size_t counting_room = 128 << 10;

UnpackedFrame refused(std::string why) { return UnpackedFrame{{}, std::move(why)}; }

std::string too_large(size_t most_bytes)
{
    return "too large: its content unpacks to more than " + std::to_string(most_bytes >> 20) + " MB";
}

// Unpacks the frame into `room`; with `counting`, the room is used over and over and only the content's
// size is kept. Why it failed, or empty; the size of the content in `size`.
std::string unpack_into(ZSTD_DCtx* context, std::span<const uint8_t> frame, std::span<uint8_t> room, bool counting,
                        size_t most_bytes, size_t& size)
{
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    ZSTD_outBuffer out{room.data(), room.size(), 0};
    size_t counted = 0;
    for (;;) {
        const size_t left = ZSTD_decompressStream(context, &out, &in);
        if (ZSTD_isError(left)) {
            switch (ZSTD_getErrorCode(left)) {
            case ZSTD_error_checksum_wrong: return "damaged: its body does not match its checksum";
            case ZSTD_error_frameParameter_windowTooLarge:
                return "too large: it asks for more memory than a replay needs to unpack";
            default: return std::string("damaged: ") + ZSTD_getErrorName(left);
            }
        }
        if (counted + out.pos > most_bytes) {
            return too_large(most_bytes);
        }
        if (left == 0) {
            break; // the frame is whole
        }
        if (out.pos == out.size) {
            if (!counting) {
                return "damaged: its body is longer than it says";
            }
            counted += out.pos;
            out.pos = 0;
        } else if (in.pos == in.size) {
            // Room to spare and all of the input taken, yet the frame wants more of it.
            return "cut short";
        }
    }
    if (in.pos != in.size) {
        return "damaged: there are bytes after its body";
    }
    size = counted + out.pos;
    return {};
}

} // namespace

std::vector<uint8_t> pack_zstd_frame(std::span<const uint8_t> content, int level)
{
    const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    if (!context) {
        return {};
    }
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    std::vector<uint8_t> frame(ZSTD_compressBound(content.size()));
    const size_t size = ZSTD_compress2(context.get(), frame.data(), frame.size(), content.data(), content.size());
    if (ZSTD_isError(size)) {
        return {};
    }
    frame.resize(size);
    return frame;
}

UnpackedFrame unpack_zstd_frame(std::span<const uint8_t> frame, size_t most_bytes)
{
    uint32_t magic = 0;
    for (size_t i = 0; i < std::min<size_t>(descriptor_at, frame.size()); ++i) {
        magic |= uint32_t{frame[i]} << (8 * i);
    }
    const uint32_t expected = ZSTD_MAGICNUMBER & (frame.size() >= descriptor_at ? ~0u : (1u << (8 * frame.size())) - 1);
    if (magic != expected) {
        return refused("damaged: its body is not zstd data");
    }
    if (frame.size() <= descriptor_at) {
        return refused("cut short");
    }
    if ((frame[descriptor_at] & checksum_bit) == 0) {
        return refused("damaged: its body carries no checksum");
    }

    // A frame that says its size is refused at once when it is too large; one that does not is stopped when
    // it gets there.
    const unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
    const bool says_size = declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR;
    if (says_size && declared > most_bytes) {
        return refused(too_large(most_bytes));
    }

    const std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    if (!context) {
        return refused("not unpacked: no memory for it");
    }
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, most_window_log);

    // The content's size, and room for one byte more: zstd checks that a frame holds what it says, and a
    // frame that says nothing is unpacked once to count its content without keeping it. The room is only
    // taken from the system as it is written, so a frame that claims much and holds little costs little.
    size_t size = 0;
    if (says_size) {
        size = static_cast<size_t>(declared);
    } else {
        const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(counting_room);
        if (std::string why = unpack_into(context.get(), frame, {scratch.get(), counting_room}, true, most_bytes, size);
            !why.empty()) {
            return refused(std::move(why));
        }
        ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
    }
    const auto room = std::make_unique_for_overwrite<uint8_t[]>(size + 1);
    if (std::string why = unpack_into(context.get(), frame, {room.get(), size + 1}, false, most_bytes, size);
        !why.empty()) {
        return refused(std::move(why));
    }
    return UnpackedFrame{std::vector<uint8_t>(room.get(), room.get() + size), {}};
}
