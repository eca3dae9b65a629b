#include <string>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "entities/arena_picture.h"

namespace {

// The rules collide things by sizes of their own; the pictures drawn must be made to the same sizes, or what
// a player sees touch would not be what the rules count as touching.
TEST(ArenaPictureTest, TheDrawnPicturesAreTheSizesTheRulesCollideBy)
{
    for (int i = 1; i < arena_picture_count; ++i) {
        const ArenaPictureLook& look = look_of(static_cast<ArenaPicture>(i));
        const std::string path = std::string(ZYNDRA_RUN_DIR) + "/data/textures/" + look.name + ".png";
        int width = 0;
        int height = 0;
        ASSERT_NE(stbi_info(path.c_str(), &width, &height, nullptr), 0) << path;
        EXPECT_EQ(static_cast<float>(width), look.size.x) << look.name;
        EXPECT_EQ(static_cast<float>(height), look.size.y) << look.name;
    }
    EXPECT_EQ(look_of(ArenaPicture::none).size.x, 0.f);
}

} // namespace
