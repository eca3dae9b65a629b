#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/decoded_picture.h"
#include "render/texture.h"
#include "render/texture_catalogue.h"
#include "support/gl_test.h"
#include "support/png_file.h"
#include "support/std_capture.h"

namespace fs = std::filesystem;

namespace {

using TextureTest = GlTest;

TEST_F(TextureTest, RgbPictureLoadsAsFourChannelsWithOpaqueAlpha)
{
    const std::vector<unsigned char> rgb = {10,  20,  30,  40,  50,  60,  70,  80,  90,
                                            100, 110, 120, 130, 140, 150, 160, 170, 180};
    const std::string path = (scratch_dir() / "small.png").string();
    write_png(path, 3, 2, 3, rgb);

    Texture texture;
    ASSERT_TRUE(texture.load_from_file(path.c_str()));
    EXPECT_TRUE(texture.is_valid());
    EXPECT_EQ(texture.width, 3);
    EXPECT_EQ(texture.height, 2);

    std::vector<unsigned char> uploaded(3 * 2 * 4);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    // Row 0 of the file first, no flip.
    EXPECT_EQ((std::vector<unsigned char>{uploaded[0], uploaded[1], uploaded[2], uploaded[3]}),
              (std::vector<unsigned char>{10, 20, 30, 255}));
    EXPECT_EQ(uploaded[3 * 4], 100);
    EXPECT_EQ(uploaded[23], 255);
}

// Only what stb_image reads of a PNG's header: the signature and an IHDR chunk (its CRC is not checked).
void write_png_header(const std::string& path, uint32_t width, uint32_t height, uint8_t colour_type)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += std::string("\0\0\0\x0dIHDR", 8);
    for (const uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((side >> shift) & 0xff);
        }
    }
    bytes += static_cast<char>(8); // bits per channel
    bytes += static_cast<char>(colour_type);
    bytes += std::string(3, '\0'); // compression, filter, interlace
    bytes += std::string(4, '\0'); // CRC
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(TextureTest, UnreadableOrRefusedPicturesLeaveAnEmptyTexture)
{
    const std::string garbage = (scratch_dir() / "garbage.png").string();
    std::ofstream(garbage) << "not a png at all";
    const std::string truncated = (scratch_dir() / "truncated.png").string();
    write_solid_png(truncated, 64, 64, 1, 2, 3);
    fs::resize_file(truncated, 40);
    // Longer than the game takes one way: refused from the header, and said so.
    const std::string wide = (scratch_dir() / "wide.png").string();
    write_solid_png(wide, largest_picture_side + 1, 10, 1, 2, 3);
    const std::string tall = (scratch_dir() / "tall.jpg").string();
    write_solid_jpeg(tall, 10, 9000, 1, 2, 3);
    // A good GIF of one pixel: a kind of picture the game does not read, whatever its name.
    const std::string gif = (scratch_dir() / "gif.png").string();
    const unsigned char gif_bytes[] = {'G',  'I', 'F', '8', '9', 'a',  1, 0, 1, 0,   0x80, 0, 0,   0xff, 0xff,
                                       0xff, 0,   0,   0,   '!', 0xf9, 4, 1, 0, 0,   0,    0, ',', 0,    0,
                                       0,    0,   1,   0,   1,   0,    0, 2, 2, 'D', 1,    0, ';'};
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(gif_bytes), sizeof gif_bytes);
    // A header claiming 30000 by 30000 grey pixels: decoding it would take most of a gigabyte.
    const std::string huge = (scratch_dir() / "huge.png").string();
    write_png_header(huge, 30000, 30000, 0);

    struct Case {
        std::string path;
        std::string said;
    };
    const Case cases[] = {
        {(scratch_dir() / "absent.png").string(), ""},
        {garbage, ""},
        {truncated, ""},
        {gif, ""},
        {wide, wide + ": a picture of 8193 x 10 pixels, larger than 8192 x 8192: it is not shown"},
        {tall, tall + ": a picture of 10 x 9000 pixels, larger than 8192 x 8192: it is not shown"},
        {huge, huge + ": a picture of 30000 x 30000 pixels, larger than 8192 x 8192: it is not shown"},
    };
    for (const auto& [path, said] : cases) {
        Texture texture;
        StdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
        EXPECT_FALSE(texture.load_from_file(path.c_str())) << path;
        const std::string printed = err.finish() + out.finish();
        EXPECT_EQ(printed.substr(0, printed.find('\n')), said) << path;
        EXPECT_FALSE(texture.is_valid()) << path;
        EXPECT_EQ(texture.width, 0) << path;
        EXPECT_EQ(texture.height, 0) << path;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << path;
    }
    Texture texture;
    EXPECT_FALSE(texture.load_from_file(nullptr));

    // The longest side the game takes is read whole.
    const std::string longest = (scratch_dir() / "longest.png").string();
    write_solid_png(longest, largest_picture_side, 10, 1, 2, 3);
    EXPECT_TRUE(texture.load_from_file(longest.c_str()));
    EXPECT_EQ(texture.width, largest_picture_side);
}

TEST_F(TextureTest, APictureTheDriverRefusesLeavesAnEmptyTexture)
{
    // Wider than the largest texture the driver takes: the GL error is reported, and the texture is as
    // empty as one that never decoded.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    DecodedPicture too_wide;
    too_wide.width = largest + 1;
    too_wide.height = 1;
    too_wide.pixels.reset(static_cast<unsigned char*>(std::calloc(static_cast<size_t>(largest + 1), 4)));

    Texture texture;
    StdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
    EXPECT_FALSE(texture.upload(too_wide));
    const std::string printed = err.finish() + out.finish();
    EXPECT_EQ(printed.substr(0, printed.find('\n')), "OpenGL: INVALID_VALUE");
    EXPECT_FALSE(texture.is_valid());
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.height, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::string expected_paths()
{
    std::string expected;
    for (const char* name : TextureCatalogue::texture_names) {
        expected += std::string("data/textures/") + name + ".png\n";
    }
    return expected;
}

TEST_F(TextureTest, CatalogueLoadsEveryPictureOnceAndPrintsThePathsInOrder)
{
    StdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
    TextureCatalogue* catalogue = &this->catalogue();
    EXPECT_EQ(out.finish(), expected_paths());
    EXPECT_EQ(err.finish(), "");

    EXPECT_EQ(&this->catalogue(), catalogue);
    for (const char* name : TextureCatalogue::texture_names) {
        Texture* texture = catalogue->get(name);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_TRUE(texture->is_valid()) << name;
        EXPECT_GT(texture->width, 0) << name;
    }
    EXPECT_EQ(catalogue->size(), 19u);
    EXPECT_EQ(catalogue->get("no_such_picture"), nullptr);
    EXPECT_EQ(catalogue->get("no_such_picture"), nullptr);
    EXPECT_EQ(catalogue->size(), 20u) << "an unknown name is remembered once, with no texture";
}

// A run directory whose data lacks enemy1.png and whose boss0.png is garbage.
void work_in_damaged_copy_of_textures(const fs::path& dir)
{
    fs::create_directories(dir / "data");
    fs::copy(fs::path(ZYNDRA_RUN_DIR) / "data" / "textures", dir / "data" / "textures");
    fs::remove(dir / "data" / "textures" / "enemy1.png");
    std::ofstream(dir / "data" / "textures" / "boss0.png", std::ios::trunc) << "garbage";
    fs::current_path(dir);
}

class CatalogueStartTest : public GlTest, public ::testing::WithParamInterface<bool> {};

// The game decodes the pictures on a second thread while its window is made; tests and tools may not.
// Either way the paths come out in order and each bad file is reported right after its path.
TEST_P(CatalogueStartTest, KeepsBadPicturesAsEmptyTextures)
{
    const bool decoded_early = GetParam();
    work_in_damaged_copy_of_textures(scratch_dir());

    StdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
    TextureCatalogue made(decoded_early ? TextureCatalogue::decode_in_background() : nullptr);
    TextureCatalogue* catalogue = &made;
    EXPECT_EQ(out.finish(), expected_paths());
    EXPECT_EQ(err.finish(), "Failed to load texture!Failed to load texture!");

    for (const char* bad : {"enemy1", "boss0"}) {
        Texture* texture = catalogue->get(bad);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->id, 0u) << bad;
        EXPECT_EQ(texture->width, 0) << bad;
        EXPECT_EQ(texture->height, 0) << bad;
    }
    Texture* enemy = catalogue->get("enemy0");
    ASSERT_TRUE(enemy->is_valid());
    EXPECT_EQ(enemy->width, 128);
    EXPECT_EQ(catalogue->get("enemy0"), enemy) << "asked again: the same texture, uploaded once";
    EXPECT_EQ(catalogue->get("enemy0")->id, enemy->id);

    // The files are read once: removing them afterwards changes nothing.
    fs::remove_all(scratch_dir() / "data");
    EXPECT_TRUE(catalogue->get("blends_background")->is_valid());
    EXPECT_EQ(catalogue->get("blends_background")->width, 1600);
}

INSTANTIATE_TEST_SUITE_P(DecodedEarlyOrNot, CatalogueStartTest, ::testing::Bool());

} // namespace
