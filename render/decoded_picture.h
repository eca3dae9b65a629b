#pragma once
#include <cstdint>
#include <memory>
#include <string>

// No side of a picture the game decodes may be longer: the screen is 1600 by 900, and a 16000 by 16000
// picture takes a gigabyte once decoded. A larger one is refused from its header, before decoding.
constexpr int32_t largest_picture_side = 8192;

// A picture file (PNG, JPEG or BMP) decoded to 8 bits per channel in memory, rows from the top, not yet on the GPU. The bytes of
// a pixel are in blue, green, red, alpha order: textures kept that way let Mesa's software renderer draw
// them on its fast path (the frame of a song costs about a tenth less). Decoding needs no GL context, so
// it may happen on any thread; only the upload must wait for the context.
struct DecodedPicture {
    struct PixelsFree {
        void operator()(unsigned char* pixels) const;
    };

    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<unsigned char, PixelsFree> pixels; // width * height * 4 bytes, BGRA, from malloc

    bool is_valid() const { return pixels != nullptr; }

    // An empty picture when the file is missing, of another kind, or not a picture stb_image can read, and when a side is
    // longer than largest_picture_side (which standard error is told, with the file and its size).
    static DecodedPicture from_file(const std::string& path);
};
