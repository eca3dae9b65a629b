/*
 * Builds a replay file in memory: an eight-byte magic, a two-byte format number, then the body as
 * one Zstandard frame. The body is not checked against the format, so a test can pair them freely.
 */
#include "support/replay_bytes.h"

#include <memory>
#include <string_view>

#include <gtest/gtest.h>
#include <zstd.h>

std::vector<uint8_t> replay_file_with_body(const std::vector<uint8_t>& body, uint16_t format, bool says_size,
                                           bool checksum)
{
    const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    // The fastest level: the bodies past the size limit are 64 MB.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, checksum ? 1 : 0);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, says_size ? 1 : 0);
    // Room for the worst case; the frame is cut to its real length once that is known.
    std::vector<uint8_t> frame(ZSTD_compressBound(body.size()));
    const size_t size = ZSTD_compress2(context.get(), frame.data(), frame.size(), body.data(), body.size());
    EXPECT_FALSE(ZSTD_isError(size));
    frame.resize(size);
    constexpr std::string_view magic{"ZYNDRAR\x1a", 8};
    std::vector<uint8_t> file(magic.begin(), magic.end());
    // Low byte first: format 0x0102 is stored as 02 01.
    file.push_back(static_cast<uint8_t>(format & 0xff));
    file.push_back(static_cast<uint8_t>(format >> 8));
    file.insert(file.end(), frame.begin(), frame.end());
    return file;
}
