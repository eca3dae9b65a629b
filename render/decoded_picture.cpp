#include "render/decoded_picture.h"

#include <cstddef>
#include <utility>

#include <stb_image.h>

void DecodedPicture::PixelsFree::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

DecodedPicture DecodedPicture::from_file(const std::string& path)
{
    DecodedPicture picture;
    int w = 0, h = 0;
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
