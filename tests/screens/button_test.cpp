/*
 * Checks where buttons take clicks, where they place their label and what they draw, reading
 * pixels back from a real GL frame. Before each test the fixture writes solid-colour PNGs to its
 * scratch folder and loads them as textures. The shared helper then gives a button its picture,
 * font and label before its scale, rotation and position. Each test calls destroy on its button
 * before the textures go.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "screens/button.h"
#include "screens/leaderboard_entry.h"
#include "screens/song_button.h"
#include "support/gl_test.h"
#include "support/png_file.h"

namespace fs = std::filesystem;

namespace {

class ButtonTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        box_picture = load(300, 100, 0, 0, 128);
        wide_box_picture = load(768, 128, 0, 0, 128);
        art_picture = load(96, 96, 200, 0, 0);
    }
    // The file is named by size alone, such as 300x100.png, so two pictures of one size would
    // share a file. A failed load marks the test as failed but still returns the texture.
    std::unique_ptr<Texture> load(int w, int h, unsigned char r, unsigned char g, unsigned char b)
    {
        const std::string path = (scratch_dir() / (std::to_string(w) + "x" + std::to_string(h) + ".png")).string();
        write_solid_png(path, w, h, r, g, b);
        auto texture = std::make_unique<Texture>();
        EXPECT_TRUE(texture->load_from_file(path.c_str()));
        return texture;
    }
    // A template, so that a SongButton or LeaderboardEntry gets the calls of its own type, even
    // where those are not virtual.
    template <typename B> void set_up(B& button, Texture* box, const std::string& label, vec2 position)
    {
        button.set_texture(box);
        EXPECT_TRUE(button.init("Exo2-Light.ttf", label));
        button.set_scale({1.f, 1.f});
        button.set_rotation(0.f);
        button.set_position(position);
    }

    // Buttons get raw pointers to these, so they must outlive every button; the buttons are locals
    // of the test bodies.
    std::unique_ptr<Texture> box_picture, wide_box_picture, art_picture;
};

TEST_F(ButtonTest, ContainsIsInclusiveOnEveryEdge)
{
    Button button;
    set_up(button, box_picture.get(), "Play", {200.f, 200.f});
    struct Case {
        vec2 point;
        bool inside;
    };
    // A 300 x 100 box centred on (200, 200) spans x 50 to 350 and y 150 to 250. The outside points
    // miss one edge each, by a single pixel.
    const Case cases[] = {
        {{50.f, 150.f}, true},   {{350.f, 250.f}, true}, {{200.f, 200.f}, true},  {{350.f, 150.f}, true},
        {{351.f, 200.f}, false}, {{49.f, 200.f}, false}, {{200.f, 149.f}, false}, {{200.f, 251.f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
    }
    button.destroy();
    EXPECT_EQ(button.label_renderer, nullptr);
}

TEST_F(ButtonTest, LabelIsCentredOnTheBoxWithItsBaselineOnTheCentreLine)
{
    Button button;
    set_up(button, box_picture.get(), "Exit", {400.f, 300.f});
    button.set_label(" A");
    EXPECT_EQ(button.get_label(), " A");
    // Placed again after the label changed, since the expected x depends on the new text's width.
    button.set_position({400.f, 300.f});
    const float label_width = button.label_renderer->get_text_width(" A");
    EXPECT_FLOAT_EQ(button.label_renderer->position.x, 400.f - label_width / 2.f) << "the leading space counts";
    EXPECT_FLOAT_EQ(button.label_renderer->position.y, 300.f);

    clear(0.f, 0.f, 0.f);
    button.draw(projection_2D(width, height));
    // The box is drawn, and white letters rise into its upper half only.
    EXPECT_TRUE(near_rgb(pixel(260, 340), {0, 0, 128}));
    // y grows downwards, so rows 255 to 299 are above the baseline at 300. The box has no red or
    // green, so only letter pixels pass the white test, and an A has nothing below its baseline.
    int white_above = 0, white_below = 0;
    for (int y = 255; y < 345; ++y) {
        for (int x = 360; x < 440; ++x) {
            const Rgb p = pixel(x, y);
            const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
            (y < 300 ? white_above : white_below) += white ? 1 : 0;
        }
    }
    EXPECT_GT(white_above, 20);
    EXPECT_EQ(white_below, 0);
    button.destroy();
}

TEST_F(ButtonTest, ScaleReachesTheLabelFlippedInY)
{
    Button button;
    set_up(button, box_picture.get(), "Play", {200.f, 200.f});
    button.set_scale({0.5f, 2.f});
    EXPECT_FLOAT_EQ(button.label_renderer->scale.x, 0.5f);
    // The label's y scale is the button's negated, because the text would otherwise stand upside
    // down with y growing downwards.
    EXPECT_FLOAT_EQ(button.label_renderer->scale.y, -2.f);
    const BoundingBox box = button.get_bounding_box();
    EXPECT_FLOAT_EQ(box.max_x - box.min_x, 150.f);
    button.destroy();
}

TEST_F(ButtonTest, SongButtonPutsItsArtAtTheLeftAndItsTitleFromTheCentre)
{
    SongButton song;
    song.set_art_texture(art_picture.get());
    set_up(song, wide_box_picture.get(), "Marble Soda", {1200.f, 60.f});
    // The left edge is 1200 - 384 = 816; a 16 px margin and half the 96 px art put the art's
    // centre at 880.
    EXPECT_FLOAT_EQ(song.song_art.position.x, 1200.f - 384.f + 16.f + 48.f);
    EXPECT_FLOAT_EQ(song.song_art.position.y, 60.f);
    EXPECT_FLOAT_EQ(song.label_renderer->position.x, 1200.f) << "a song title is not centred";

    // Only the box counts for clicks: the art lies inside it anyway.
    EXPECT_TRUE(song.contains({880.f, 60.f}));
    EXPECT_FALSE(song.contains({1200.f + 385.f, 60.f}));

    clear(0.f, 0.f, 0.f);
    song.draw(projection_2D(width, height));
    EXPECT_TRUE(near_rgb(pixel(880, 60), {200, 0, 0})) << "the art is drawn over the box";
    // The art ends at x = 928 and the title starts at 1200, so this point shows the bare box.
    EXPECT_TRUE(near_rgb(pixel(1000, 100), {0, 0, 128}));

    song.set_scale({2.f, 2.f});
    EXPECT_FLOAT_EQ(song.song_art.scale.x, 2.f);
    song.destroy();
}

TEST_F(ButtonTest, LeaderboardEntryIsAButtonWithAScore)
{
    LeaderboardEntry entry;
    set_up(entry, box_picture.get(), "ada||120", {800.f, 100.f});
    // The score is a separate field: setting it leaves the label text as it was.
    entry.score = 120;
    EXPECT_TRUE(entry.contains({800.f, 100.f}));
    EXPECT_EQ(entry.get_label(), "ada||120");
    entry.destroy();
}

} // namespace
