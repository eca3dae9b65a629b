/*
 * Drives the main menu through mouse, key and drop events and checks what it draws and which
 * screens it queues. The fixture makes a menu once the window and the textures exist, but leaves
 * init() to each test. A click or key that leaves the menu sets its done flag and puts the next
 * screens in a queue, and the tests tell those screens apart by their dynamic type. Tests that
 * need a fresh menu for each case make their own with a queue of its own. The run and the settings
 * are shared with the screens, so tests set the values they depend on before they act.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include <GLFW/glfw3.h>

#include "game/song_level.h"
#include "render/texture_catalogue.h"
#include "screens/end_screen.h"
#include "screens/leaderboard.h"
#include "screens/main_menu.h"
#include "screens/options_screen.h"
#include "screens/song_select.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

class MainMenuTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        StdCapture out(STDOUT_FILENO);
        catalogue();
        // Screens are made once the window and its pictures exist, as in the game.
        menu = std::make_unique<MainMenu>(game_context());
    }
    void TearDown() override
    {
        // Some tests use only menus of their own and never call init() on this one, so destroy()
        // has to work on a menu that was merely made.
        menu->destroy();
        menu.reset();
        GlTest::TearDown();
    }

    // Which labels are green, in the order play, exit, song select, leaderboard.
    std::string green_labels()
    {
        std::string result;
        for (Button* b : menu->buttons()) {
            // White has red at 1 as well, so red at 0 is what tells green from white. The letters
            // follow buttons() and not the column on the screen: "wGww" is Exit, the lowest
            // button.
            result += b->label_renderer->color.y == 1.f && b->label_renderer->color.x == 0.f ? 'G' : 'w';
        }
        return result;
    }

    std::unique_ptr<MainMenu> menu;
};

TEST_F(MainMenuTest, LaysOutAColumnOfFourButtonsOverAFullScreenBackground)
{
    ASSERT_TRUE(menu->init());
    EXPECT_EQ(menu->get_title(), "Main Menu");
    struct Case {
        Button* button;
        const char* label;
        vec2 centre;
    };
    const Case cases[] = {
        {&menu->play_button, "Play", {200.f, 200.f}},
        {&menu->song_select_button, "Song Select", {200.f, 400.f}},
        {&menu->leaderboard_button, "Leaderboard", {200.f, 600.f}},
        {&menu->exit_button, "Exit", {200.f, 850.f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->get_label(), c.label);
        EXPECT_FLOAT_EQ(c.button->position.x, c.centre.x) << c.label;
        EXPECT_FLOAT_EQ(c.button->position.y, c.centre.y) << c.label;
        EXPECT_EQ(c.button->texture, catalogue().get("button"));
    }
    // The edges are worked out in floating point, hence the small tolerance.
    const BoundingBox b = menu->menu_background.get_bounding_box();
    EXPECT_NEAR(b.min_x, 0.f, 1e-3);
    EXPECT_NEAR(b.min_y, 0.f, 1e-3);
    EXPECT_NEAR(b.max_x, 1600.f, 1e-3);
    EXPECT_NEAR(b.max_y, 900.f, 1e-3);

    // Drawn, the background's own pixels cover the screen out to its corners.
    clear(1.f, 0.f, 1.f);
    menu->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int w = 0, h = 0;
    // Asks for three channels whatever the file holds, which the offsets below count on. The
    // picture is freed by hand after the last comparison.
    stbi_uc* picture = stbi_load("data/textures/mainmenu.png", &w, &h, nullptr, 3);
    ASSERT_NE(picture, nullptr);
    const auto picture_at = [&](int x, int y) {
        // Rows follow each other from the top, three bytes a pixel: in a picture 100 wide, pixel
        // (2, 1) starts at byte (1 * 100 + 2) * 3 = 306.
        const stbi_uc* p = picture + (static_cast<size_t>(y) * w + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    };
    // The points lie right of the buttons, where only the background is drawn. The picture may
    // have another size than the screen, so places are matched by proportion (1200 of 1600 is
    // three quarters) and colours within 12.
    EXPECT_TRUE(near_rgb(pixel(1599, 0), picture_at(w - 1, 0), 12));
    EXPECT_TRUE(near_rgb(pixel(1599, 899), picture_at(w - 1, h - 1), 12));
    EXPECT_TRUE(near_rgb(pixel(1200, 450), picture_at(w * 3 / 4, h / 2), 12));
    stbi_image_free(picture);
}

// What the game has to say about the settings file stands right of the buttons, above where a dropped
// file's message goes, in yellow, over the picture.
TEST_F(MainMenuTest, TheSettingsFilesNoticeIsShown)
{
    ASSERT_TRUE(menu->init());
    // Counts the yellow pixels right of x 450, between y 560 and 779. The frame is fetched once
    // and then walked through, which spares a read from the window for each pixel.
    const auto yellow_pixels = [&] {
        clear(0.f, 0.f, 0.f);
        menu->draw();
        // Drawing has to be finished before the frame is read back, or the count could miss part
        // of it.
        flush_drawing();
        const std::vector<unsigned char> frame = frame_rgb();
        int count = 0;
        for (int y = 560; y < 780; ++y) {
            for (int x = 450; x < width; ++x) {
                const unsigned char* p = &frame[(static_cast<size_t>(y) * width + x) * 3];
                count += p[0] > 200 && p[1] > 160 && p[2] < 120 ? 1 : 0;
            }
        }
        return count;
    };
    const int without = yellow_pixels();
    // The notice is set after init(), so the menu has to look it up when it draws and not keep
    // what was there at the start.
    settings.settings_notice = "Your options in settings.toml could not be read (line 3: expected a newline): the "
                               "defaults are used, and the file will be copied aside before the options are saved";
    EXPECT_GT(yellow_pixels(), without + 500);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MainMenuTest, AReplayDroppedAndRefusedSaysWhyBesideTheExitButton)
{
    ASSERT_TRUE(menu->init());
    const auto drawn = [&] {
        clear(0.f, 0.f, 0.f);
        menu->draw();
        flush_drawing();
        return frame_rgb();
    };
    // Taken before the drop, as the picture that the later frame is compared with.
    const std::vector<unsigned char> before = drawn();
    EXPECT_TRUE(menu->message_lines().empty());

    // A file that is no replay, under a long name: all of it is said, in lines within the screen.
    const std::string name =
        "a replay saved by a friend of a friend with a very long name indeed, " + std::string(40, 'z') + ".zrp";
    const std::filesystem::path broken = scratch_dir() / name;
    // The temporary stream closes at once, so the text is in the file before the menu opens it.
    std::ofstream(broken) << "nothing of a replay in here, only text";
    {
        // Keeps what is said on standard error during the drop out of the test's own output; the
        // block ends the capture right after.
        StdCapture err(STDERR_FILENO);
        menu->on_drop({broken.string()});
    }
    EXPECT_EQ(menu->done, 0);
    const std::string said = name + ": This replay cannot be watched: not a replay file";
    EXPECT_EQ(menu->last_import_message, said);
    const std::vector<std::string> lines = menu->message_lines();
    // The name alone has 113 characters, too many for one line in the room there is.
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    // The same font and size as the message. The lines start at x 420, so each may be at most 1180
    // wide to end within the screen.
    const TextRenderer measure("Exo2-Light.ttf", 24);
    for (const std::string& line : lines) {
        // Putting one space between the lines must give back the whole message, so the wrapping
        // may break only at spaces and may lose nothing else.
        joined += (joined.empty() ? "" : " ") + line;
        EXPECT_LE(420.f + measure.get_text_width(line), 1600.f) << line;
    }
    EXPECT_EQ(joined, said);

    // Drawn right of the Exit button: the pixels there change, the button's do not.
    const std::vector<unsigned char> after = drawn();
    const auto changed = [&](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const size_t at = (static_cast<size_t>(y) * width + x) * 3;
                // A pixel counts once, when its red or its green differs between the two frames.
                count += before[at] != after[at] || before[at + 1] != after[at + 1] ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(changed(420, 760, 1600, 900), 1000);
    // Not a single pixel may differ here, so the message neither covers the Exit button nor
    // changes its look.
    EXPECT_EQ(changed(0, 760, 360, 900), 0);
}

TEST_F(MainMenuTest, SongSelectFollowsTheScreenHeight)
{
    ScreenFlow tall_flow;
    MainMenu tall(game_context(tall_flow, {1600.f, 1000.f}));
    tall.init();
    // Both heights fit half the screen less 50: 900 gives 400 and 1000 gives 450. Exit stays at
    // 850 on either.
    EXPECT_FLOAT_EQ(tall.song_select_button.position.y, 450.f);
    EXPECT_FLOAT_EQ(tall.exit_button.position.y, 850.f);
    // TearDown takes care of the fixture's menu only.
    tall.destroy();
}

TEST_F(MainMenuTest, TheHoveredLabelTurnsGreen)
{
    menu->init();
    EXPECT_EQ(green_labels(), "wwww");
    struct Case {
        double x, y;
        const char* expected;
    };
    // The moves build on each other. Going to an empty place shows that a label turns white again,
    // and going straight from Exit to Song Select shows that the old label is let go in the same
    // move. The last point is level with Leaderboard but beside it.
    const Case moves[] = {
        {200, 200, "Gwww"}, {1000, 500, "wwww"}, {200, 850, "wGww"},
        {200, 400, "wwGw"}, {200, 600, "wwwG"},  {700, 600, "wwww"},
    };
    for (const Case& m : moves) {
        menu->on_mouse_move(m.x, m.y);
        EXPECT_EQ(green_labels(), m.expected) << m.x << "," << m.y;
    }
}

TEST_F(MainMenuTest, ClickOutsideTheButtonsDoesNothing)
{
    menu->init();
    menu->on_mouse_click({900.f, 450.f});
    EXPECT_EQ(menu->done, 0);
    // This is the queue of the base fixture, which game_context() uses when it is given no other.
    EXPECT_EQ(flow.size(), 0u);
}

TEST_F(MainMenuTest, PlayQueuesTheRun)
{
    menu->init();
    // Points made before (songs of song select, H on a menu) are not the run's.
    run.score = 8100;
    menu->on_mouse_click({200.f, 200.f});
    EXPECT_EQ(menu->done, 1);
    EXPECT_EQ(run.score, 0);
    // One click queues the whole run ahead: three songs, the end screen, the leaderboard and a
    // menu. The size is asserted first because the checks below reach up to index 5.
    ASSERT_EQ(flow.size(), 6u);
    const char* const songs[] = {"Blend S", "Marble Soda", "Pokemon Theme"};
    for (size_t i = 0; i < 3; ++i) {
        const auto* level = dynamic_cast<SongLevel*>(flow.at(i));
        // The cast gives null for any other kind of screen, so this must stop the test before the
        // song is read.
        ASSERT_NE(level, nullptr) << i;
        EXPECT_EQ(level->song().title, songs[i]) << "the songs in table order";
    }
    EXPECT_NE(dynamic_cast<EndScreen*>(flow.at(3)), nullptr);
    EXPECT_NE(dynamic_cast<Leaderboard*>(flow.at(4)), nullptr);
    EXPECT_NE(dynamic_cast<MainMenu*>(flow.at(5)), nullptr) << "a fresh menu after the run";
}

TEST_F(MainMenuTest, SongSelectAndLeaderboardQueueTheirScreen)
{
    struct Case {
        vec2 click;
        // A plain function pointer is enough, since the lambdas capture nothing; each one holds
        // the type its case expects.
        bool (*is_expected)(Level*);
    };
    const Case cases[] = {
        {{200.f, 400.f}, [](Level* l) { return dynamic_cast<SongSelect*>(l) != nullptr; }},
        {{200.f, 600.f}, [](Level* l) { return dynamic_cast<Leaderboard*>(l) != nullptr; }},
    };
    for (const Case& c : cases) {
        // A click finishes a menu and fills its queue, so each case starts with new ones.
        ScreenFlow screens;
        MainMenu fresh(game_context(screens));
        fresh.init();
        fresh.on_mouse_click(c.click);
        EXPECT_EQ(fresh.done, 1);
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_TRUE(c.is_expected(screens.at(0))) << c.click.y;
        fresh.destroy();
    }
}

TEST_F(MainMenuTest, TheArrowsAndTabChooseAButtonAndEnterUsesIt)
{
    // The keys go down the column from the top, then to Options, and round; the first key chooses Play.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> keys; // key, mods
        bool (*is_expected)(Level*);
    };
    const auto is_run = [](Level* l) { return dynamic_cast<SongLevel*>(l) != nullptr; };
    const auto is_song_select = [](Level* l) { return dynamic_cast<SongSelect*>(l) != nullptr; };
    const auto is_leaderboard = [](Level* l) { return dynamic_cast<Leaderboard*>(l) != nullptr; };
    const auto is_options = [](Level* l) { return dynamic_cast<OptionsScreen*>(l) != nullptr; };
    // The order is Play, Song Select, Leaderboard, Exit, Options. The first key only chooses Play,
    // whichever way it points, so seven tabs go through all five, back to Play and on to Song
    // Select.
    const Case cases[] = {
        {"down once", {{GLFW_KEY_DOWN, 0}}, is_run},
        {"up once", {{GLFW_KEY_UP, 0}}, is_run},
        {"down twice", {{GLFW_KEY_DOWN, 0}, {GLFW_KEY_DOWN, 0}}, is_song_select},
        {"tab three times", {{GLFW_KEY_TAB, 0}, {GLFW_KEY_TAB, 0}, {GLFW_KEY_TAB, 0}}, is_leaderboard},
        {"up from Play goes round to Options", {{GLFW_KEY_DOWN, 0}, {GLFW_KEY_UP, 0}}, is_options},
        {"shift+tab back", {{GLFW_KEY_TAB, 0}, {GLFW_KEY_TAB, 0}, {GLFW_KEY_TAB, GLFW_MOD_SHIFT}}, is_run},
        {"round the five",
         {{GLFW_KEY_TAB, 0},
          {GLFW_KEY_TAB, 0},
          {GLFW_KEY_TAB, 0},
          {GLFW_KEY_TAB, 0},
          {GLFW_KEY_TAB, 0},
          {GLFW_KEY_TAB, 0},
          {GLFW_KEY_TAB, 0}},
         is_song_select},
    };
    for (const Case& c : cases) {
        ScreenFlow screens;
        MainMenu fresh(game_context(screens));
        fresh.init();
        fresh.on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
        EXPECT_EQ(fresh.done, 0) << c.what << ": Enter before a choice does nothing";
        for (const auto& [key, mods] : c.keys) {
            fresh.on_key(key, GLFW_PRESS, mods);
            // Only the press may move the choice. If the release moved it too, "down twice" would
            // end on Exit.
            fresh.on_key(key, GLFW_RELEASE, mods);
        }
        // The chosen button is green.
        const Button* chosen = fresh.key_order()[static_cast<size_t>(fresh.chosen)];
        EXPECT_EQ(chosen->label_renderer->color.y, 1.f) << c.what;
        EXPECT_EQ(chosen->label_renderer->color.x, 0.f) << c.what;
        fresh.on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
        EXPECT_EQ(fresh.done, 1) << c.what;
        // At least one and not exactly one, as Play queues the whole run; the first screen is
        // enough to tell the cases apart.
        ASSERT_GE(screens.size(), 1u) << c.what;
        EXPECT_TRUE(c.is_expected(screens.at(0))) << c.what;
        fresh.destroy();
    }
}

TEST_F(MainMenuTest, MenusKeepTheSongKeysHAndP)
{
    // The menus share the song's H (250 points, and on to whatever is queued next) and P (the hitboxes of
    // the songs that follow); no other key does anything there. On song select letters type what to find,
    // so there H and P are letters like the others.
    struct Case {
        const char* name;
        std::unique_ptr<Level> (*make)(const GameContext&);
        bool letters_type;
    };
    const Case cases[] = {
        {"main menu", [](const GameContext& c) -> std::unique_ptr<Level> { return std::make_unique<MainMenu>(c); },
         false},
        {"song select", [](const GameContext& c) -> std::unique_ptr<Level> { return std::make_unique<SongSelect>(c); },
         true},
        {"leaderboard", [](const GameContext& c) -> std::unique_ptr<Level> { return std::make_unique<Leaderboard>(c); },
         false},
    };
    for (const Case& c : cases) {
        ScreenFlow queued;
        // The screen is only made, without init(), so these keys have to work before anything is
        // laid out.
        const std::unique_ptr<Level> screen = c.make(game_context(queued));
        // The score and the hitbox setting outlive each case: the main menu leaves them at 350 and
        // on, so both are set again for the next screen.
        run.score = 100;
        settings.show_hitboxes = false;
        for (const int key : {GLFW_KEY_J, GLFW_KEY_A, GLFW_KEY_SPACE, GLFW_KEY_E, GLFW_KEY_R}) {
            screen->on_key(key, GLFW_PRESS, 0);
            screen->on_key(key, GLFW_RELEASE, 0);
        }
        EXPECT_EQ(screen->done, 0) << c.name;
        screen->on_key(GLFW_KEY_P, GLFW_PRESS, 0);
        // Holding the key down must not toggle again, or the press and one repeat would cancel
        // each other.
        screen->on_key(GLFW_KEY_P, GLFW_REPEAT, 0);
        screen->on_key(GLFW_KEY_P, GLFW_RELEASE, 0);
        EXPECT_EQ(settings.show_hitboxes, !c.letters_type) << c.name << ": one toggle per press";
        // A release comes first to show that only the press of H acts.
        screen->on_key(GLFW_KEY_H, GLFW_RELEASE, 0);
        EXPECT_EQ(screen->done, 0) << c.name;
        screen->on_key(GLFW_KEY_H, GLFW_PRESS, 0);
        EXPECT_EQ(screen->done, c.letters_type ? 0 : 1) << c.name;
        // The 100 points set above and the 250 of H make 350; where H is a letter, the score stays
        // at 100.
        EXPECT_EQ(run.score, c.letters_type ? 100 : 350) << c.name;
        EXPECT_EQ(queued.size(), 0u) << c.name << ": nothing queued; the shell moves on or ends the game";
    }
}

TEST_F(MainMenuTest, ExitEndsTheProcessAtOnce)
{
    // In this style the child process starts the program afresh and runs this test again from its
    // beginning, instead of going on from a copy of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    menu->init();
    // The click happens in the child process only, so the menu here is still whole when TearDown
    // destroys it.
    EXPECT_EXIT(menu->on_mouse_click({200.f, 850.f}), testing::ExitedWithCode(0), "");
}

} // namespace
