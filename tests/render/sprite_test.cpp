/*
 * Draws sprites from small PNG pictures and probes single pixels just inside and outside the
 * expected edges, then compares that with the bounding box the collision code uses. The fixture
 * writes each picture to the scratch folder, loads it as a texture and sets up a sprite on it,
 * keeping both until the test ends. The drawn quad and the box are worked out separately, and
 * several tests pin down where they differ: the order of rotation and scale, and a texture changed
 * after init(). The rest cover tint, blending, destruction, moves and a sprite without a texture.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/background.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "support/gl_test.h"
#include "support/png_file.h"

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 255, 0};
constexpr Rgb blue{0, 0, 255};
// The background SetUp clears to, 0.2 of 255 in each channel: the mark of a pixel no sprite has
// touched.
constexpr Rgb clear_grey{51, 51, 51};

// Test pictures made on the spot: solid, or split in two halves (left/right or top/bottom).
class SpriteTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        clear(0.2f, 0.2f, 0.2f);
    }

    Texture& split_texture(int w, int h, bool vertical_split, Rgb first, Rgb second)
    {
        std::vector<unsigned char> pixels;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Halves are split by whole division: a 40 wide picture has its first colour in
                // columns 0 to 19 and the second in 20 to 39.
                const bool in_first = vertical_split ? x < w / 2 : y < h / 2;
                const Rgb c = in_first ? first : second;
                pixels.insert(pixels.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                             static_cast<unsigned char>(c[2]), 255});
            }
        }
        // Named by the number of textures made so far (0.png, 1.png), so pictures of one test do
        // not overwrite each other.
        const std::string path = (scratch_dir() / (std::to_string(textures.size()) + ".png")).string();
        write_png(path, w, h, 4, pixels);
        // Held by pointer, so references given out earlier survive the vector growing; sprites
        // rely on the texture's address staying the same.
        textures.push_back(std::make_unique<Texture>());
        EXPECT_TRUE(textures.back()->load_from_file(path.c_str()));
        return *textures.back();
    }
    Texture& solid_texture(int w, int h, Rgb c) { return split_texture(w, h, true, c, c); }

    Sprite& sprite_on(Texture& texture, vec2 position, vec2 scale = {1.f, 1.f}, float rotation = 0.f)
    {
        sprites.emplace_back(std::make_unique<Sprite>(&texture));
        Sprite& sprite = *sprites.back();
        EXPECT_TRUE(sprite.init());
        sprite.set_position(position);
        sprite.set_scale(scale);
        sprite.set_rotation(rotation);
        return sprite;
    }

    void draw(Sprite& sprite) { sprite.draw(projection_2D(width, height)); }

    std::vector<std::unique_ptr<Texture>> textures;
    // Destroyed before the textures, being declared after them, so the textures made here outlast
    // the sprites that point to them.
    std::vector<std::unique_ptr<Sprite>> sprites;
};

TEST_F(SpriteTest, CoversExactlyItsTexturePixelsAroundItsPosition)
{
    Sprite& sprite = sprite_on(solid_texture(40, 20, red), {200.f, 100.f});
    draw(sprite);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // 40 by 20 centred on (200, 100): x 180..219, y 90..109.
    EXPECT_TRUE(near_rgb(pixel(180, 90), red));
    EXPECT_TRUE(near_rgb(pixel(219, 109), red));
    EXPECT_TRUE(near_rgb(pixel(179, 100), clear_grey));
    EXPECT_TRUE(near_rgb(pixel(220, 100), clear_grey));
    EXPECT_TRUE(near_rgb(pixel(200, 89), clear_grey));
    EXPECT_TRUE(near_rgb(pixel(200, 110), clear_grey));
}

TEST_F(SpriteTest, PicturesAppearUprightAndMirrorWithNegativeScale)
{
    // The squares cover 90 to 109, so the rows 93 and 107 lie on either side of the split at 100.
    Sprite& upright = sprite_on(split_texture(20, 20, false, red, blue), {100.f, 100.f});
    Sprite& halves = sprite_on(split_texture(40, 20, true, red, green), {300.f, 100.f});
    // Same picture as the one before, with x scaled by -1: green, on the right in the file, must
    // come out on the left.
    Sprite& mirrored = sprite_on(split_texture(40, 20, true, red, green), {500.f, 100.f}, {-1.f, 1.f});
    for (Sprite* s : {&upright, &halves, &mirrored}) {
        draw(*s);
    }
    // The file's first rows are at the top of the screen.
    EXPECT_TRUE(near_rgb(pixel(100, 93), red));
    EXPECT_TRUE(near_rgb(pixel(100, 107), blue));
    EXPECT_TRUE(near_rgb(pixel(285, 100), red));
    EXPECT_TRUE(near_rgb(pixel(315, 100), green));
    EXPECT_TRUE(near_rgb(pixel(485, 100), green));
    EXPECT_TRUE(near_rgb(pixel(515, 100), red));
    // Mirroring does not change the box the game sees.
    const BoundingBox a = halves.get_bounding_box();
    const BoundingBox b = mirrored.get_bounding_box();
    EXPECT_FLOAT_EQ(a.max_x - a.min_x, b.max_x - b.min_x);
    // The left edge is 500 - 20. With a negative scale the corners trade sides, so the smallest x
    // must be picked after scaling or min and max would be swapped.
    EXPECT_FLOAT_EQ(b.min_x, 480.f);
}

TEST_F(SpriteTest, ColourTintsTheTexel)
{
    Sprite& sprite = sprite_on(solid_texture(20, 20, {255, 255, 255}), {100.f, 100.f});
    // On a white texel the result is the tint itself: half of 255 is 127.5, shown as 128.
    sprite.color = {1.f, 0.5f, 0.f};
    draw(sprite);
    EXPECT_TRUE(near_rgb(pixel(100, 100), {255, 128, 0}));
}

TEST_F(SpriteTest, TransparentTexelsLetTheBackgroundThrough)
{
    // Starts as all zeros, so only red and alpha need setting below.
    std::vector<unsigned char> half_alpha(10 * 10 * 4);
    for (size_t i = 0; i < half_alpha.size(); i += 4) {
        half_alpha[i] = 255;
        half_alpha[i + 3] = 128;
    }
    const std::string path = (scratch_dir() / "alpha.png").string();
    write_png(path, 10, 10, 4, half_alpha);
    Texture texture;
    ASSERT_TRUE(texture.load_from_file(path.c_str()));
    draw(sprite_on(texture, {50.f, 50.f}));
    // Alpha 128 of 255 is about 0.502. Red is 255 * 0.502 + 51 * 0.498, about 153; green and blue
    // keep only the background's share, about 25.
    EXPECT_TRUE(near_rgb(pixel(50, 50), {153, 25, 25}));
}

TEST_F(SpriteTest, DrawRotatesBeforeScalingWhileTheCollisionBoxScalesFirst)
{
    // A 30 by 10 picture, scale (2, 1), a quarter turn: drawn 20 wide and 30 tall; the box the
    // collision code sees is 10 wide and 60 tall.
    Sprite& sprite = sprite_on(solid_texture(30, 10, green), {400.f, 300.f}, {2.f, 1.f}, 1.5707964f);
    draw(sprite);
    // The probes tell the two orders apart. Drawn, the half sizes are 10 and 15: 8 and 13 are
    // inside, 12 and 17 outside. With the box's order they would be 5 and 30, and the pixels at 8
    // and 17 would come out the other way round.
    EXPECT_TRUE(near_rgb(pixel(400 + 8, 300), green));
    EXPECT_TRUE(near_rgb(pixel(400, 300 + 13), green));
    EXPECT_TRUE(near_rgb(pixel(400 + 12, 300), clear_grey));
    EXPECT_TRUE(near_rgb(pixel(400, 300 + 17), clear_grey));

    const BoundingBox box = sprite.get_bounding_box();
    // Scaled first, the picture is 60 by 10; the quarter turn makes that 10 by 60, so 5 either
    // side of 400 and 30 either side of 300. The angle is a rounded float, hence the tolerance.
    EXPECT_NEAR(box.min_x, 395.f, 1e-3);
    EXPECT_NEAR(box.max_x, 405.f, 1e-3);
    EXPECT_NEAR(box.min_y, 270.f, 1e-3);
    EXPECT_NEAR(box.max_y, 330.f, 1e-3);
}

TEST_F(SpriteTest, VerticesAndBoundingBox)
{
    Sprite& sprite = sprite_on(solid_texture(20, 10, red), {100.f, 50.f});
    // Corners are relative to the sprite's centre and leave its position out; 0 and 2 are opposite
    // each other.
    const auto corners = sprite.get_vertices();
    EXPECT_FLOAT_EQ(corners[0].x, -10.f);
    EXPECT_FLOAT_EQ(corners[0].y, -5.f);
    EXPECT_FLOAT_EQ(corners[2].x, 10.f);
    EXPECT_FLOAT_EQ(corners[2].y, 5.f);
    const BoundingBox box = sprite.get_bounding_box();
    // The box does include the position: 100 - 10 and 50 - 5 here, 100 + 10 and 50 + 5 at the
    // other end.
    EXPECT_FLOAT_EQ(box.min_x, 90.f);
    EXPECT_FLOAT_EQ(box.min_y, 45.f);
    EXPECT_FLOAT_EQ(box.max_x, 110.f);
    EXPECT_FLOAT_EQ(box.max_y, 55.f);
}

TEST_F(SpriteTest, NewTextureAfterInitKeepsTheQuadButNotTheBox)
{
    Sprite& sprite = sprite_on(solid_texture(20, 20, red), {100.f, 100.f});
    // The quad was sized by init() from the 20 px picture and is not made again here, whereas the
    // box follows the texture now set. At x 115 the two disagree: outside the quad (90 to 109),
    // inside the box (70 to 129).
    sprite.set_texture(&solid_texture(60, 60, blue));
    draw(sprite);
    EXPECT_TRUE(near_rgb(pixel(100, 100), blue));
    EXPECT_TRUE(near_rgb(pixel(115, 100), clear_grey)) << "the drawn quad stays 20 wide";
    const BoundingBox box = sprite.get_bounding_box();
    EXPECT_FLOAT_EQ(box.max_x - box.min_x, 60.f);
}

TEST_F(SpriteTest, DestroyThenInitGivesAWorkingSprite)
{
    Sprite& sprite = sprite_on(solid_texture(20, 20, red), {100.f, 100.f});
    sprite.destroy();
    draw(sprite);
    EXPECT_TRUE(near_rgb(pixel(100, 100), clear_grey)) << "a destroyed sprite draws nothing";
    // The position is not set again: it has to survive destroy() for the square to come back at
    // (100, 100).
    ASSERT_TRUE(sprite.init());
    draw(sprite);
    EXPECT_TRUE(near_rgb(pixel(100, 100), red));
}

TEST_F(SpriteTest, SpritesInAListMoveWithTheirQuads)
{
    Texture& red_picture = solid_texture(20, 20, red);
    Texture& blue_picture = solid_texture(20, 20, blue);
    // Sprites held by value, unlike the fixture's: growing the vector and erasing from it both
    // move them, and a sprite left behind by a move must not take the quad with it when destroyed.
    std::vector<Sprite> list;
    for (int i = 0; i < 3; ++i) {
        list.emplace_back(i == 1 ? &blue_picture : &red_picture);
        ASSERT_TRUE(list.back().init());
        list.back().set_position({100.f + 100.f * static_cast<float>(i), 100.f});
    }
    // Taking the middle one out moves the last into its place, quad and all.
    list.erase(list.begin() + 1);
    for (Sprite& sprite : list) {
        draw(sprite);
    }
    EXPECT_TRUE(near_rgb(pixel(100, 100), red));
    // The blue square's place stays empty, because the last sprite brings its own position along:
    // it is still drawn at 300, and in red.
    EXPECT_TRUE(near_rgb(pixel(200, 100), clear_grey));
    EXPECT_TRUE(near_rgb(pixel(300, 100), red));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SpriteTest, SpriteWithoutTextureIsEmpty)
{
    // No texture counts as an empty picture, not as a failure: init() succeeds, drawing leaves the
    // background alone and the box has no width.
    Sprite sprite;
    EXPECT_TRUE(sprite.init());
    sprite.set_position({100.f, 100.f});
    draw(sprite);
    EXPECT_TRUE(near_rgb(pixel(100, 100), clear_grey));
    const BoundingBox box = sprite.get_bounding_box();
    EXPECT_FLOAT_EQ(box.max_x - box.min_x, 0.f);
    sprite.destroy();
}

} // namespace
