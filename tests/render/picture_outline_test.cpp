/*
 * Tests the outline computed from a picture's alpha, which says how little of the quad needs
 * drawing. The pictures are built in memory from an alpha function, so the expected bounds can be
 * worked out by hand. For most shapes the outline is a visible rectangle; for a wide enough ring
 * it also holds a band between two polygons. The second test goes over every texel to show that
 * the band loses nothing a filtered sample could show.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "render/decoded_picture.h"
#include "render/picture_outline.h"

namespace {

// A picture made in memory, each texel's alpha given by `alpha(x, y)` (the colour is white).
DecodedPicture picture(int width, int height, const std::function<int(int, int)>& alpha)
{
    DecodedPicture made;
    made.width = width;
    made.height = height;
    // Four bytes per texel with alpha last. The buffer is passed to made.pixels below, which owns
    // it from then on.
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width * height * 4)));
    std::memset(pixels, 255, static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[(y * width + x) * 4 + 3] = static_cast<unsigned char>(alpha(x, y));
        }
    }
    made.pixels.reset(pixels);
    return made;
}

// Alpha of a ring: `inner` to `outer` texels from the centre, fading over its last two texels each side.
std::function<int(int, int)> ring_alpha(float size, float inner, float outer)
{
    // Captured by value, because the returned function outlives these parameters. Distances run
    // from texel centres, hence the added half.
    return [=](int x, int y) {
        const float r =
            std::hypot(static_cast<float>(x) + 0.5f - size / 2.f, static_cast<float>(y) + 0.5f - size / 2.f);
        if (r < inner || r > outer) {
            return 0;
        }
        // The added 0.1 keeps the rim itself visible: alpha is 25 right at an edge, 153 one texel
        // in, and full from 1.8 texels in.
        return static_cast<int>(255.f * std::fmin(1.f, std::fmin(r - inner, outer - r) / 2.f + 0.1f));
    };
}

TEST(PictureOutlineTest, TheVisibleRectangleReachesOneFilteredTexelPastTheLastVisibleOne)
{
    struct Case {
        const char* what;
        int width, height;
        std::function<int(int, int)> alpha;
        float min_x, min_y, max_x, max_y; // in texels
    };
    // Texels 10 to 29 cover the span 10 to 30, which one filtered texel on each side widens to 9
    // and 31. The single texel at (20, 5) likewise gives 19 to 22 and 4 to 7, and an alpha of 1 is
    // enough to count.
    const Case cases[] = {
        {"opaque", 40, 20, [](int, int) { return 255; }, 0.f, 0.f, 40.f, 20.f},
        {"a clear margin of 10", 40, 40, [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30 ? 200 : 0; },
         9.f, 9.f, 31.f, 31.f},
        {"one faint texel", 40, 40, [](int x, int y) { return x == 20 && y == 5 ? 1 : 0; }, 19.f, 4.f, 22.f, 7.f},
        // Coordinates wrap: the right column bleeds into the left column's outer half texel.
        {"touching the right edge", 40, 40, [](int x, int y) { return x >= 30 && y >= 10 && y < 20 ? 255 : 0; }, 0.f,
         9.f, 40.f, 21.f},
        {"touching the top edge", 40, 40, [](int x, int y) { return y < 5 && x >= 10 && x < 20 ? 255 : 0; }, 9.f, 0.f,
         21.f, 40.f},
    };
    for (const Case& c : cases) {
        const PictureOutline outline = outline_of(picture(c.width, c.height, c.alpha));
        // The outline is in fractions of the picture, so it is scaled back to texels here.
        EXPECT_FLOAT_EQ(outline.visible_min.x * static_cast<float>(c.width), c.min_x) << c.what;
        EXPECT_FLOAT_EQ(outline.visible_min.y * static_cast<float>(c.height), c.min_y) << c.what;
        EXPECT_FLOAT_EQ(outline.visible_max.x * static_cast<float>(c.width), c.max_x) << c.what;
        EXPECT_FLOAT_EQ(outline.visible_max.y * static_cast<float>(c.height), c.max_y) << c.what;
        EXPECT_TRUE(outline.ring.empty()) << c.what;
    }

    const PictureOutline clear = outline_of(picture(16, 16, [](int, int) { return 0; }));
    EXPECT_EQ(clear.visible_min.x, clear.visible_max.x) << "a clear picture shows nothing";
    // Without pixels nothing can be ruled out, so the answer is the opposite of the clear
    // picture's.
    const PictureOutline none = outline_of(DecodedPicture{});
    EXPECT_EQ(none.visible_max.x, 1.f) << "no picture: the whole quad";
}

TEST(PictureOutlineTest, ARingsBandLeavesOutOnlyClearTexels)
{
    // The outer radius of 72 passes the half size of 70, so the ring is cut by the picture's sides
    // and only the corners outside it are clear.
    constexpr int size = 140;
    const auto alpha = ring_alpha(size, 46.f, 72.f);
    const PictureOutline outline = outline_of(picture(size, size, alpha));
    ASSERT_FALSE(outline.ring.empty());
    // Points come in pairs, the inner one at the even index and the outer one at the odd index
    // after it.
    ASSERT_EQ(outline.ring.size() % 2, 0u);

    // Every texel a filtered sample could take colour from lies in the band between the polygons.
    const auto inside_polygon = [&](bool outer, float px, float py) {
        const size_t points = outline.ring.size() / 2;
        bool inside = true;
        for (size_t i = 0; i < points; ++i) {
            const vec2 a = outline.ring[2 * i + (outer ? 1 : 0)];
            const vec2 b = outline.ring[2 * ((i + 1) % points) + (outer ? 1 : 0)];
            // A point is inside when it lies on the same side of every edge, which works for
            // convex polygons. For an edge from (0, 0) to (1, 0), the point (0.5, 0.5) gives +0.5
            // and lies inside, below the edge. The modulo above closes the loop.
            const float cross = (b.x - a.x) * (py / size - a.y) - (b.y - a.y) * (px / size - a.x);
            inside = inside && cross >= 0.f; // points go round clockwise on the y-down picture
        }
        return inside;
    };
    int band_texels = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            const float cy = static_cast<float>(y) + 0.5f;
            const bool in_band = inside_polygon(true, cx, cy) && !inside_polygon(false, cx, cy);
            band_texels += in_band ? 1 : 0;
            if (alpha(x, y) == 0) {
                continue;
            }
            // A filtered sample can take colour from up to one texel away, so the neighbourhood of
            // each visible texel has to be in the band too.
            for (const float dx : {-1.f, 0.f, 1.f}) {
                for (const float dy : {-1.f, 0.f, 1.f}) {
                    if (cx + dx < 0.f || cx + dx > size || cy + dy < 0.f || cy + dy > size) {
                        continue; // past the quad: never drawn
                    }
                    EXPECT_TRUE(inside_polygon(true, cx + dx, cy + dy)) << x << ", " << y;
                    EXPECT_FALSE(inside_polygon(false, cx + dx, cy + dy)) << x << ", " << y;
                }
            }
        }
    }
    // A band that covered the whole picture would pass the checks above, so its size is limited:
    // at most 11759 of the 19600 texels.
    EXPECT_LT(band_texels, size * size * 6 / 10) << "the middle and the corners are left out";

    // A middle too small to be worth a band, and a ring with a visible centre, are rectangles.
    EXPECT_TRUE(outline_of(picture(size, size, ring_alpha(size, 12.f, 72.f))).ring.empty());
    // One opaque texel at (70, 70) is enough to rule out the band, since leaving out the middle
    // would lose it.
    EXPECT_TRUE(outline_of(picture(size, size, [&](int x, int y) {
                    return x == size / 2 && y == size / 2 ? 255 : alpha(x, y);
                })).ring.empty());
}

} // namespace
