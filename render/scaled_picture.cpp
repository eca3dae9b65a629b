#include "render/scaled_picture.h"

#include <cstdint>
#include <cstdlib>

PictureSize size_to_cover(PictureSize picture, PictureSize screen)
{
    if (picture.width <= 0 || picture.height <= 0 || screen.width <= 0 || screen.height <= 0) {
        return picture;
    }
    const auto w = static_cast<int64_t>(picture.width);
    const auto h = static_cast<int64_t>(picture.height);
    const auto sw = static_cast<int64_t>(screen.width);
    const auto sh = static_cast<int64_t>(screen.height);
    // The side that is shorter in proportion to the screen's fits it exactly; the other is rounded up.
    PictureSize covering;
    if (sw * h >= sh * w) {
        covering = {screen.width, static_cast<int32_t>((h * sw + w - 1) / w)};
    } else {
        covering = {static_cast<int32_t>((w * sh + h - 1) / h), screen.height};
    }
    if (covering.width >= picture.width || covering.height >= picture.height) {
        return picture;
    }
    return covering;
}

DecodedPicture scaled_to_cover(DecodedPicture picture, PictureSize screen)
{
    if (!picture.is_valid()) {
        return picture;
    }
    const PictureSize size = size_to_cover({picture.width, picture.height}, screen);
    if (size == PictureSize{picture.width, picture.height}) {
        return picture;
    }
    DecodedPicture scaled;
    // Freed as stb_image's own pictures are, with free().
    scaled.pixels.reset(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size.width) * size.height * 4)));
    if (scaled.pixels == nullptr) {
        return {};
    }
    scaled.width = size.width;
    scaled.height = size.height;
    // A box filter: each pixel kept is the average of the block of pixels it stands for, in one pass over
    // the picture (a general resampler takes seconds over the largest picture taken). Colours are weighted
    // by their alpha, so that what is transparent lends no colour to its neighbours.
    const auto w = static_cast<int64_t>(picture.width);
    const auto h = static_cast<int64_t>(picture.height);
    const unsigned char* from = picture.pixels.get();
    unsigned char* to = scaled.pixels.get();
    for (int64_t y = 0; y < size.height; ++y) {
        const int64_t top = y * h / size.height;
        const int64_t bottom = (y + 1) * h / size.height;
        for (int64_t x = 0; x < size.width; ++x) {
            const int64_t left = x * w / size.width;
            const int64_t right = (x + 1) * w / size.width;
            uint64_t weighted[3] = {0, 0, 0};
            uint64_t alpha = 0;
            for (int64_t row = top; row < bottom; ++row) {
                const unsigned char* pixel = from + (row * w + left) * 4;
                for (int64_t column = left; column < right; ++column, pixel += 4) {
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += uint64_t{pixel[c]} * pixel[3];
                    }
                    alpha += pixel[3];
                }
            }
            const auto count = static_cast<uint64_t>((bottom - top) * (right - left));
            for (int c = 0; c < 3; ++c) {
                *to++ = static_cast<unsigned char>(alpha == 0 ? 0 : (weighted[c] + alpha / 2) / alpha);
            }
            *to++ = static_cast<unsigned char>((alpha + count / 2) / count);
        }
    }
    return scaled;
}
