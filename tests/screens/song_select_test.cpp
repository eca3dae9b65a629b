#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "game/song_level.h"
#include "game/song_library.h"
#include "platform/audio/audio_system.h"
#include "render/texture_catalogue.h"
#include "screens/main_menu.h"
#include "screens/song_select.h"
#include "support/gl_test.h"
#include "support/std_capture.h"
#include "support/tone_file.h"

namespace fs = std::filesystem;

namespace {

class SongSelectTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        StdCapture out(STDOUT_FILENO);
        catalogue();
        screen = std::make_unique<SongSelect>(game_context(queued));
        ASSERT_TRUE(screen->init());
    }
    void TearDown() override
    {
        screen->destroy();
        screen.reset();
        queued.clear();
        GlTest::TearDown();
    }

    // Which song labels are green, top to bottom, then the back button.
    std::string green_labels()
    {
        std::string result;
        const auto is_green = [](const Button& b) { return b.label_renderer->color.x == 0.f ? 'G' : 'w'; };
        for (const auto& b : screen->song_buttons) {
            result += is_green(*b);
        }
        return result + is_green(screen->back_button);
    }

    std::unique_ptr<SongSelect> screen;
    ScreenFlow queued;
};

TEST_F(SongSelectTest, StacksTheSongBoxesFromTheTopAtTheRightEdge)
{
    EXPECT_EQ(screen->get_title(), "Song Select");
    const Texture* box = catalogue().get("song_box");
    ASSERT_NE(box, nullptr);
    const float bw = static_cast<float>(box->width);
    const float bh = static_cast<float>(box->height);
    const char* titles[] = {"Blend S", "Marble Soda", "Pokemon Theme"};
    const char* art[] = {"blends_songart", "marblesoda_songart", "pokemon_songart"};
    ASSERT_EQ(screen->song_buttons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const SongButton& b = *screen->song_buttons[i];
        EXPECT_EQ(b.get_label(), titles[i]);
        EXPECT_EQ(b.song_art.texture, catalogue().get(art[i]));
        EXPECT_FLOAT_EQ(b.position.x, 1584.f - bw / 2.f) << titles[i];
        EXPECT_FLOAT_EQ(b.position.y, (2.f * static_cast<float>(i) + 1.f) * bh / 2.f) << titles[i];
    }
    EXPECT_FLOAT_EQ(screen->back_button.position.x, 200.f);
    EXPECT_FLOAT_EQ(screen->back_button.position.y, 850.f);

    // The first box is drawn against the top of the screen at the right edge.
    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(near_rgb(pixel(1584 - static_cast<int>(bw) / 2, 2), {255, 0, 255}, 10));
}

TEST_F(SongSelectTest, ScrollingMovesTheColumnAndBoxesOffScreenAreNotDrawn)
{
    const float bh = screen->song_buttons[0]->get_bounding_box().max_y;
    const float first_y = screen->song_buttons[0]->position.y;
    screen->on_scroll(window, {5.f, 1.f});
    EXPECT_FLOAT_EQ(screen->song_buttons[0]->position.y, first_y + 1.f) << "x offset ignored, one unit per notch";
    EXPECT_FLOAT_EQ(screen->song_buttons[2]->position.y, 5.f * bh / 2.f + 1.f);

    // Scrolled up until the first box's bottom edge touches the top: it is skipped.
    screen->on_scroll(window, {0.f, -(bh + 1.f)});
    EXPECT_FLOAT_EQ(screen->song_buttons[0]->get_bounding_box().max_y, 0.f);
    EXPECT_FALSE(is_on_screen(screen->song_buttons[0]->get_bounding_box(), 900.f));
    EXPECT_TRUE(is_on_screen(screen->song_buttons[1]->get_bounding_box(), 900.f));

    // Seen from the screen: the art of the skipped box stays away, the next box is now at the top.
    Button& back = screen->back_button;
    back.set_position({-1000.f, -1000.f});
    clear(1.f, 0.f, 1.f);
    screen->draw();
    const SongButton& second = *screen->song_buttons[1];
    EXPECT_FALSE(near_rgb(pixel(static_cast<int>(second.position.x), 2), {255, 0, 255}, 10));

    // A box whose top edge is at the bottom of the screen is skipped as well.
    const BoundingBox low{0.f, 900.f, 10.f, 1000.f};
    EXPECT_FALSE(is_on_screen(low, 900.f));
    EXPECT_TRUE(is_on_screen(BoundingBox{0.f, 899.f, 10.f, 1000.f}, 900.f));
}

TEST_F(SongSelectTest, HoverFollowsTheCursorAndAScroll)
{
    const SongButton& first = *screen->song_buttons[0];
    const float bh = first.get_bounding_box().max_y;
    screen->on_mouse_move(first.position.x, first.position.y);
    EXPECT_EQ(green_labels(), "Gwww");
    screen->on_mouse_move(200.0, 850.0);
    EXPECT_EQ(green_labels(), "wwwG");
    screen->on_mouse_move(800.0, 100.0);
    EXPECT_EQ(green_labels(), "wwww");

    // The cursor stays still over the second box's place; scrolling the first box under it lights it.
    glfwSetCursorPos(window, first.position.x, 1.5 * bh);
    screen->on_mouse_move(first.position.x, 1.5 * bh);
    EXPECT_EQ(green_labels(), "wGww");
    screen->on_scroll(window, {0.f, bh});
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    if (y == 1.5 * bh) { // a hidden window on some servers does not keep a cursor position
        EXPECT_EQ(green_labels(), "Gwww");
    }
}

// Whether the screen is the level of that song.
bool plays(Level* screen, const std::string& title)
{
    const auto* level = dynamic_cast<SongLevel*>(screen);
    return level != nullptr && level->song().title == title;
}

TEST_F(SongSelectTest, ASongClickQueuesItsLevelThenAFreshSongSelect)
{
    struct Case {
        size_t box;
        bool (*is_level)(Level*);
    };
    const Case cases[] = {
        {0, [](Level* l) { return plays(l, "Blend S"); }},
        {1, [](Level* l) { return plays(l, "Marble Soda"); }},
        {2, [](Level* l) { return plays(l, "Pokemon Theme"); }},
    };
    for (const Case& c : cases) {
        queued.clear();
        screen->done = 0;
        screen->on_mouse_click(screen->song_buttons[c.box]->position);
        EXPECT_EQ(screen->done, 1);
        ASSERT_EQ(queued.size(), 2u) << c.box;
        EXPECT_TRUE(c.is_level(queued.at(0))) << c.box;
        EXPECT_NE(dynamic_cast<SongSelect*>(queued.at(1)), nullptr) << c.box;
    }

    queued.clear();
    screen->done = 0;
    screen->on_mouse_click({800.f, 100.f});
    EXPECT_EQ(screen->done, 0);
    EXPECT_EQ(queued.size(), 0u);

    screen->on_mouse_click({200.f, 850.f});
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(dynamic_cast<MainMenu*>(queued.at(0)), nullptr);
}

TEST_F(SongSelectTest, LibrarySongsFollowTheBuiltInOnesWithOnlyTheVisibleBoxesMade)
{
    // A library of 300 difficulties, made on disk: every tenth has no audio.
    const fs::path songs = scratch_dir() / "songs";
    for (int i = 0; i < 300; ++i) {
        const fs::path set = songs / ("set " + std::to_string(1000 + i));
        fs::create_directories(set);
        std::ofstream(set / "map.osu") << "osu file format v14\n\n[General]\nAudioFilename: song.wav\n\n[Metadata]\n"
                                       << "Title:Song " << i << "\nArtist:Someone\nVersion:Hard\n\n[HitObjects]\n"
                                       << "256,192,1000,1,0\n256,192,76000,1,0\n";
        if (i % 10 != 0) {
            write_tone((set / "song.wav").string(), ToneFormat::wav, 220.f, 2.f);
        }
    }
    const SongLibrary library = SongLibrary::scan({songs}, {});
    ASSERT_EQ(library.entries.size(), 300u);
    GameContext context = game_context(queued);
    context.library = &library;
    screen->destroy();
    screen = std::make_unique<SongSelect>(context);
    {
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(screen->init());
    }
    EXPECT_EQ(SongSelect::library_label(1, library), "Song 1 [Hard]  1:15  2 objects");
    EXPECT_EQ(SongSelect::library_label(0, library), "Song 0 [Hard]: the audio file song.wav is missing");
    EXPECT_LE(screen->library_boxes.size(), 12u) << "boxes for the screen, not for every row";

    // Each box shows its row, right under the built-in songs; scrolled, the boxes follow the rows.
    const auto box_with = [&](const std::string& label) -> const Button* {
        for (const auto& box : screen->library_boxes) {
            if (box->get_label() == label) {
                return box.get();
            }
        }
        return nullptr;
    };
    const Button* second = box_with(SongSelect::library_label(1, library));
    ASSERT_NE(second, nullptr);
    const float row_height = screen->song_buttons[1]->position.y - screen->song_buttons[0]->position.y;
    EXPECT_FLOAT_EQ(second->position.y, screen->song_buttons[2]->position.y + 2.f * row_height);
    screen->on_scroll(window, {0.f, -100.f * row_height});
    const Button* far = box_with(SongSelect::library_label(101, library));
    ASSERT_NE(far, nullptr) << "the rows scrolled into view have boxes";
    const float far_y = far->position.y;
    EXPECT_GT(far_y, 0.f);
    EXPECT_LT(far_y, 900.f);
    EXPECT_EQ(box_with(SongSelect::library_label(1, library)), nullptr) << "scrolled off: its box is reused";

    // A click on a playable row queues its level and a fresh song select; a row that cannot play is dimmed
    // and does nothing.
    EXPECT_EQ(screen->library_row_at({far->position.x, far_y}), 101);
    const Button* missing = box_with(SongSelect::library_label(100, library));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->label_renderer->color.x, 0.5f);
    screen->on_mouse_click({missing->position.x, missing->position.y});
    EXPECT_EQ(screen->done, 0) << "no audio: it does not start";
    EXPECT_EQ(queued.size(), 0u);
    screen->on_mouse_click({far->position.x, far_y});
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_TRUE(plays(queued.at(0), "Song 101"));
    EXPECT_NE(dynamic_cast<SongSelect*>(queued.at(1)), nullptr);

    // The library song's level starts from its own files.
    FMOD::setManualRendering(true);
    {
        StdCapture out(STDOUT_FILENO);
        EXPECT_TRUE(queued.at(0)->init());
    }
    EXPECT_EQ(queued.at(0)->get_title(), "Song 101 - Someone");
    queued.at(0)->destroy();
    FMOD::setManualRendering(false);
    clear(0.f, 0.f, 0.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
