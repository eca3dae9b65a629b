#include "render/decoded_picture.h"

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include <stb_image.h>

void DecodedPicture::PixelsFree::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

namespace {

// The kinds of picture the game reads: stb_image's readers of the rarer kinds (GIF, PSD, HDR, PIC, PNM,
// TGA) are the ones with a record of writing past their buffers on crafted files, and a song's picture
// comes from any archive a player imports.
bool is_picture_kind_read(const std::string& head)
{
    return head.starts_with("\x89PNG\r\n\x1a\n") || head.starts_with("\xff\xd8\xff") || head.starts_with("BM");
}

} // namespace

DecodedPicture DecodedPicture::from_file(const std::string& path)
{
    DecodedPicture picture;
    std::ifstream file(path, std::ios::binary);
    std::string head(8, '\0');
    if (!file.read(head.data(), static_cast<std::streamsize>(head.size())) || !is_picture_kind_read(head)) {
        return picture;
    }
    file.close();
    int w = 0, h = 0;
    // The header alone says the size; a file it does not describe will not decode either.
    if (stbi_info(path.c_str(), &w, &h, nullptr) == 0) {
        return picture;
    }
    if (w > largest_picture_side || h > largest_picture_side) {
        std::fprintf(stderr, "%s: a picture of %d x %d pixels, larger than %d x %d: it is not shown\n", path.c_str(), w,
                     h, largest_picture_side, largest_picture_side);
        return picture;
    }
    picture.pixels.reset(stbi_load(path.c_str(), &w, &h, nullptr, 4));
    if (picture.pixels != nullptr) {
        picture.width = w;
        picture.height = h;
        unsigned char* pixel = picture.pixels.get();
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t i = 0; i < count; ++i, pixel += 4) {
            std::swap(pixel[0], pixel[2]);
        }
    }
    return picture;
}
