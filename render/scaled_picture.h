#pragma once
#include <cstdint>

#include "render/decoded_picture.h"

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The smallest size in the picture's own proportions that still covers a screen of that size (a side may
// be a pixel longer than the exact proportion asks, never shorter); a picture no larger keeps its size.
PictureSize size_to_cover(PictureSize picture, PictureSize screen);

// The picture scaled down to size_to_cover: a picture drawn over the whole screen needs no more pixels
// than the screen has, and a large one costs its memory and its upload for nothing.
DecodedPicture scaled_to_cover(DecodedPicture picture, PictureSize screen);
