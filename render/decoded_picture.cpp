#include "render/decoded_picture.h"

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
    }
    return picture;
}
