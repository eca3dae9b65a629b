#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/picture_batch.h"
#include "support/png_file.h"
#include "support/scratch_dir.h"

namespace {

TEST(PictureBatchTest, HandsOverEachPictureOnceInAnyOrder)
{
    ScratchDir scratch;
    const std::string wide = (scratch.path() / "wide.png").string();
    const std::string tall = (scratch.path() / "tall.png").string();
    const std::string garbage = (scratch.path() / "garbage.png").string();
    write_solid_png(wide, 5, 2, 200, 100, 50);
    write_solid_png(tall, 1, 7, 1, 2, 3, 4);
    std::ofstream(garbage) << "not a picture";

    PictureBatch batch({wide, (scratch.path() / "absent.png").string(), tall, garbage});
    ASSERT_EQ(batch.size(), 4u);

    // Taken last first: each waits for its own picture, not for the ones before it to be taken.
    const DecodedPicture last = batch.take(3);
    EXPECT_FALSE(last.is_valid());
    const DecodedPicture third = batch.take(2);
    ASSERT_TRUE(third.is_valid());
    EXPECT_EQ(third.width, 1);
    EXPECT_EQ(third.height, 7);
    EXPECT_EQ(
        (std::vector<int>{third.pixels.get()[0], third.pixels.get()[1], third.pixels.get()[2], third.pixels.get()[3]}),
        (std::vector<int>{3, 2, 1, 4}))
        << "blue, green, red, alpha";

    const DecodedPicture first = batch.take(0);
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(first.width, 5);
    EXPECT_EQ(first.height, 2);
    const unsigned char* px = first.pixels.get();
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{50, 100, 200, 255})) << "BGRA, opaque";

    EXPECT_FALSE(batch.take(1).is_valid()) << "a missing file is an empty picture";
    EXPECT_FALSE(batch.take(0).is_valid()) << "a picture is handed over once";
    EXPECT_FALSE(batch.take(4).is_valid()) << "past the end";
}

// A batch dropped before anything is taken (the window could not be made) finishes or stops its
// thread and frees every decoded picture; the sanitizer pass would report a leak or a race.
TEST(PictureBatchTest, DroppedUntakenWithoutLeakOrHang)
{
    ScratchDir scratch;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back((scratch.path() / ("p" + std::to_string(i) + ".png")).string());
        write_solid_png(paths.back(), 300, 300, 9, 9, 9);
    }
    for (int round = 0; round < 3; ++round) {
        PictureBatch batch(paths);
        if (round == 2) {
            EXPECT_TRUE(batch.take(0).is_valid());
        }
    }
    PictureBatch empty({});
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_FALSE(empty.take(0).is_valid());
}

} // namespace
