#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A PNG file decoded to 8-bit RGBA in memory (rows from the top), not yet on the GPU. Decoding needs no
// GL context, so it may happen on any thread; only the upload must wait for the context.
struct DecodedPicture {
    struct PixelsFree {
        void operator()(unsigned char* pixels) const;
    };

    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<unsigned char, PixelsFree> pixels;

    bool is_valid() const { return pixels != nullptr; }

    // An empty picture when the file is missing or not a picture stb_image can read.
    static DecodedPicture from_file(const std::string& path);
};
