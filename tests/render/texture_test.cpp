#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

TEST_F(TextureTest, UnreadableOrRefusedPicturesLeaveAnEmptyTexture)
{
    const std::string garbage = (scratch_dir() / "garbage.png").string();
    std::ofstream(garbage) << "not a png at all";
    const std::string truncated = (scratch_dir() / "truncated.png").string();
    write_solid_png(truncated, 64, 64, 1, 2, 3);
    fs::resize_file(truncated, 40);

    // A picture that decodes but that the driver refuses (wider than the largest texture it takes): the GL
    // error is reported, and the texture is as empty as one that never decoded.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const std::string too_wide = (scratch_dir() / "too_wide.png").string();
    write_solid_png(too_wide, largest + 1, 1, 1, 2, 3);

    struct Case {
        std::string path;
        const char* said;
    };
    const Case cases[] = {{(scratch_dir() / "absent.png").string(), ""},
                          {garbage, ""},
                          {truncated, ""},
                          {too_wide, "OpenGL: INVALID_VALUE"}};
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
