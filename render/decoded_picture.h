#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A picture file (PNG or JPEG) decoded to 8 bits per channel in memory, rows from the top, not yet on the GPU. The bytes of
// a pixel are in blue, green, red, alpha order: textures kept that way let Mesa's software renderer draw
// them on its fast path (the frame of a song costs about a tenth less). Decoding needs no GL context, so
// it may happen on any thread; only the upload must wait for the context.
struct DecodedPicture {
    struct PixelsFree {
        void operator()(unsigned char* pixels) const;
    };

    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<unsigned char, PixelsFree> pixels; // width * height * 4 bytes, BGRA

    bool is_valid() const { return pixels != nullptr; }

    // An empty picture when the file is missing or not a picture stb_image can read.
    static DecodedPicture from_file(const std::string& path);
};
