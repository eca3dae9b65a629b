#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Bytes packed as one zstd frame that says how long its content is and carries its checksum, so that a
// damaged frame is refused rather than unpacked into something else. Empty only when zstd has no memory
// for the work.
std::vector<uint8_t> pack_zstd_frame(std::span<const uint8_t> content, int level);

struct UnpackedFrame {
    std::vector<uint8_t> content;
    std::string reason; // why it was refused; empty when unpacked

    bool ok() const { return reason.empty(); }
};

// The content of `frame`, which must be exactly one zstd frame with a checksum. Refused: other bytes
// ("damaged: ..."), a frame that ends early ("cut short"), bytes after it ("damaged: ..."), and content
// past `most_bytes` ("too large: ..."), known before anything is unpacked when the frame says its size,
// else found while unpacking, with never more than that much memory taken for it.
UnpackedFrame unpack_zstd_frame(std::span<const uint8_t> frame, size_t most_bytes);
