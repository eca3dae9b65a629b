// The game's screens keep their look whatever the drawing code does underneath: each screen is drawn from
// a fixed state and compared, pixel by pixel, with a picture of it taken by an earlier build
// (tests/render/scene_pictures/). ZYNDRA_RECORD_SCENE_PICTURES=1 writes the pictures instead of comparing.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "screens/main_menu.h"
#include "screens/song_select.h"
#include "support/busiest_scene.h"
#include "support/gl_test.h"
#include "support/png_file.h"
#include "support/std_capture.h"

namespace {

// A pixel differs when one of its channels is off by more than this (of 255): a rounding step in the
// placing of a vertex or in the blend stays under it (the largest difference seen here is 2).
constexpr int channel_tolerance = 8;
// The share of pixels that may differ, 0.1 %: the edge of a shape moved by a fraction of a pixel (none do
// here).
constexpr double differing_share_limit = 0.001;

std::filesystem::path reference_path(const std::string& name)
{
    return std::filesystem::path(ZYNDRA_SOURCE_DIR) / "tests/render/scene_pictures" / (name + ".png");
}

class ScenePictureTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        FMOD::setManualRendering(true); // nothing here is listened to
    }
    void TearDown() override
    {
        FMOD::setManualRendering(false);
        GlTest::TearDown();
    }

    // Compares the frame with the stored picture of that name (or stores it when recording).
    void expect_matches(const std::string& name)
    {
        const std::vector<unsigned char> drawn = frame_rgb();
        const std::filesystem::path reference = reference_path(name);
        if (std::getenv("ZYNDRA_RECORD_SCENE_PICTURES") != nullptr) {
            write_png(reference.string(), width, height, 3, drawn);
            return;
        }
        int w = 0, h = 0, channels = 0;
        std::unique_ptr<unsigned char, decltype(&stbi_image_free)> stored(
            stbi_load(reference.c_str(), &w, &h, &channels, 3), &stbi_image_free);
        ASSERT_NE(stored, nullptr) << reference;
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);

        size_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < drawn.size(); i += 3) {
            int worst = 0;
            for (size_t c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int{drawn[i + c]} - int{stored.get()[i + c]}));
            }
            largest = std::max(largest, worst);
            differing += worst > channel_tolerance ? 1 : 0;
        }
        const double share = static_cast<double>(differing) / (width * height);
        RecordProperty(name + "_differing_share", std::to_string(share));
        RecordProperty(name + "_largest_difference", largest);
        if (share > differing_share_limit) {
            const std::filesystem::path actual = scratch_dir().parent_path() / (name + ".drawn.png");
            write_png(actual.string(), width, height, 3, drawn);
            ADD_FAILURE() << name << ": " << differing << " pixels (" << share * 100.0 << " %) differ by more than "
                          << channel_tolerance << "; the largest difference is " << largest << "; drawn: " << actual;
        }
    }

    void begin_frame()
    {
        glViewport(0, 0, width, height);
        clear(0.3f, 0.3f, 0.8f);
    }
};

TEST_F(ScenePictureTest, TheMenusLookAsTheyDid)
{
    {
        MainMenu menu(game_context());
        ASSERT_TRUE(menu.init());
        begin_frame();
        menu.draw();
        expect_matches("main_menu");
        menu.destroy();
    }
    {
        SongSelect select(game_context());
        ASSERT_TRUE(select.init());
        begin_frame();
        select.draw();
        expect_matches("song_select");
        select.destroy();
    }
}

TEST_F(ScenePictureTest, ASongInPlayAndItsResultLookAsTheyDid)
{
    // The pictures are of the scene without the judgement marks (and without the hit-error meter).
    settings.options.judgement_marks = false;
    settings.options.hit_error_meter = false;
    SongLevel level(game_context(), built_in_songs()[0]);
    {
        StdCapture quiet(STDOUT_FILENO);
        ASSERT_TRUE(level.init());
    }
    fill_busiest_scene(level);
    begin_frame();
    level.draw();
    expect_matches("busiest_song");

    level.play.state = PlayResult::won;
    level.context.run.score = 7000;
    begin_frame();
    level.draw();
    expect_matches("result");
    level.destroy();
}

} // namespace
