#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "render/scaled_picture.h"

namespace {

// A BGRA picture made in memory, each texel given by `texel(x, y)`.
DecodedPicture picture(int width, int height, const std::function<uint32_t(int, int)>& texel)
{
    DecodedPicture made;
    made.width = width;
    made.height = height;
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t bgra = texel(x, y);
            for (int byte = 0; byte < 4; ++byte) {
                pixels[(static_cast<size_t>(y) * width + x) * 4 + byte] =
                    static_cast<unsigned char>(bgra >> (24 - 8 * byte));
            }
        }
    }
    made.pixels.reset(pixels);
    return made;
}

uint32_t texel_at(const DecodedPicture& picture, int x, int y)
{
    const unsigned char* p = picture.pixels.get() + (static_cast<size_t>(y) * picture.width + x) * 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

const PictureSize screen{1600, 900};

TEST(ScaledPictureTest, ThePictureKeepsItsProportionsAndStillCoversTheScreen)
{
    struct Case {
        PictureSize picture;
        PictureSize kept;
    };
    const Case cases[] = {
        {{3200, 1800}, {1600, 900}},                                 // the screen's proportions
        {{16000, 16000}, {1600, 1600}},                              // square: the width decides
        {{8192, 1024}, {7200, 900}},                                 // wide: the height decides
        {{1000, 8000}, {1000, 8000}},                                // already as narrow as the screen is wide
        {{2400, 1800}, {1600, 1200}},   {{4001, 2000}, {1801, 900}}, // rounded up, never short of the screen
        {{1600, 900}, {1600, 900}},     {{800, 600}, {800, 600}},    // smaller pictures are not enlarged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(size_to_cover(c.picture, screen), c.kept) << c.picture.width << " x " << c.picture.height;
    }
}

TEST(ScaledPictureTest, ALargePictureIsScaledDownWithItsColoursInPlace)
{
    // Blue on the left half, opaque; red on the right half, half transparent.
    constexpr uint32_t blue = 0xff0000ff;
    constexpr uint32_t clear_red = 0x0000ff80;
    const DecodedPicture scaled =
        scaled_to_cover(picture(4000, 2000, [](int x, int) { return x < 2000 ? blue : clear_red; }), screen);
    ASSERT_TRUE(scaled.is_valid());
    EXPECT_EQ(scaled.width, 1800);
    EXPECT_EQ(scaled.height, 900);
    EXPECT_EQ(texel_at(scaled, 10, 10), blue);
    EXPECT_EQ(texel_at(scaled, 880, 450), blue);
    EXPECT_EQ(texel_at(scaled, 920, 450), clear_red);
    EXPECT_EQ(texel_at(scaled, 1790, 890), clear_red);

    // One no larger than the screen is handed back untouched.
    DecodedPicture small = picture(200, 100, [](int, int) { return blue; });
    const unsigned char* pixels = small.pixels.get();
    const DecodedPicture kept = scaled_to_cover(std::move(small), screen);
    EXPECT_EQ(kept.pixels.get(), pixels);
    EXPECT_FALSE(scaled_to_cover(DecodedPicture{}, screen).is_valid());
}

} // namespace
