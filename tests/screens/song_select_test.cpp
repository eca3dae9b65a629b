#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "audio/song_preview.h"
#include "beatmap/beatmap_reader.h"
#include "beatmap/map_difficulty.h"
#include "game/fight_forecasts.h"
#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "platform/pad/gamepad.h"
#include "player_files/player_library.h"
#include "player_files/replay_file.h"
#include "render/texture_catalogue.h"
#include "rules/fight_balance.h"
#include "rules/library_song.h"
#include "screens/main_menu.h"
#include "screens/results_screen.h"
#include "screens/song_listing.h"
#include "screens/song_select.h"
#include "support/gl_test.h"
#include "support/png_file.h"
#include "support/std_capture.h"
#include "support/tone_file.h"
#include "support/virtual_pad.h"
#include "support/zip_file.h"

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
        // What the song before made is not this song's.
        run.score = 8350;
        screen->on_mouse_click(screen->song_buttons[c.box]->position);
        EXPECT_EQ(screen->done, 1);
        EXPECT_EQ(run.score, 0) << c.box;
        ASSERT_EQ(queued.size(), 3u) << c.box;
        EXPECT_TRUE(c.is_level(queued.at(0))) << c.box;
        EXPECT_NE(dynamic_cast<ResultsScreen*>(queued.at(1)), nullptr) << c.box;
        EXPECT_NE(dynamic_cast<SongSelect*>(queued.at(2)), nullptr) << c.box;
    }

    // A click on the edge two boxes share starts the lower one alone.
    queued.clear();
    screen->done = 0;
    const SongButton& second = *screen->song_buttons[1];
    screen->on_mouse_click({second.position.x, second.get_bounding_box().min_y});
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_TRUE(plays(queued.at(0), "Marble Soda"));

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

// A set folder of one difficulty: a map with two objects 75 s apart, its audio unless left out, its
// background picture when one is named (the picture itself is the caller's).
void write_set(const fs::path& set, const std::string& title, bool with_audio, const std::string& background = {},
               int preview_ms = -1)
{
    fs::create_directories(set);
    std::ofstream map(set / "map.osu");
    map << "osu file format v14\n\n[General]\nAudioFilename: song.wav\n";
    if (preview_ms >= 0) {
        map << "PreviewTime: " << preview_ms << "\n";
    }
    map << "\n[Metadata]\nTitle:" << title << "\nArtist:Someone\nVersion:Hard\n\n";
    if (!background.empty()) {
        map << "[Events]\n0,0,\"" << background << "\",0,0\n\n";
    }
    map << "[HitObjects]\n256,192,1000,1,0\n256,192,76000,1,0\n";
    if (with_audio) {
        write_tone((set / "song.wav").string(), ToneFormat::wav, 220.f, 2.f);
    }
}

// A set folder of one difficulty with audio, made to be found and sorted: `objects` circles `every_ms`
// apart from the first second on.
struct MapOf {
    std::string title;
    std::string artist = "Someone";
    std::string creator = "Mapper";
    int objects = 2;
    int every_ms = 75000;
    float od = 0.f;
};
void write_map(const fs::path& set, const MapOf& map)
{
    fs::create_directories(set);
    std::ofstream file(set / "map.osu");
    file << "osu file format v14\n\n[General]\nAudioFilename: song.wav\n\n[Metadata]\nTitle:" << map.title
         << "\nArtist:" << map.artist << "\nCreator:" << map.creator << "\nVersion:Hard\n\n[Difficulty]\n"
         << "OverallDifficulty:" << map.od << "\n\n[HitObjects]\n";
    for (int i = 0; i < map.objects; ++i) {
        file << "256,192," << 1000 + i * map.every_ms << ",1,0\n";
    }
    write_tone((set / "song.wav").string(), ToneFormat::wav, 220.f, 0.2f);
}

// Song select over a library of the player's own, made on disk in the scratch folder.
class LibrarySelectTest : public SongSelectTest {
protected:
    void use_library()
    {
        library.emplace(PlayerLibrary::Places{
            songs, {}, scratch_dir() / "best-scores.txt", scratch_dir() / "scores.db", scratch_dir() / "replays"});
        GameContext context = game_context(queued);
        context.library = &*library;
        context.forecasts = &forecasts;
        screen->destroy();
        screen = std::make_unique<SongSelect>(context);
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(screen->init());
    }
    FightForecasts forecasts{1};
    // The library box showing that title line, if any.
    const LibraryRow* box_with(const std::string& title) const
    {
        for (const auto& box : screen->library_boxes) {
            if (box->title == title) {
                return box.get();
            }
        }
        return nullptr;
    }
    // Updates the screen in game steps until `ready` holds (at most five seconds).
    template <typename Ready> bool step_until(Ready ready)
    {
        for (int i = 0; i < 500 && !ready(); ++i) {
            screen->update(1000.f / 60.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ready();
    }

    // The titles of the rows listed, top to bottom (a library row's without its difficulty's name).
    std::vector<std::string> listed_titles() const
    {
        std::vector<std::string> titles;
        for (int row = 0; row < static_cast<int>(screen->rows.count()); ++row) {
            if (const std::optional<size_t> song = screen->rows.built_in_song(row)) {
                titles.push_back(screen->context.songs[*song].title);
            } else {
                titles.push_back(title_of(library->songs().entries.at(screen->rows.library_entry(row).value())));
            }
        }
        return titles;
    }
    // Types ASCII text as the window hands it over: each key's press, its character, its release.
    void type(const std::string& text)
    {
        for (const char c : text) {
            const int upper = std::toupper(static_cast<unsigned char>(c));
            const bool has_key = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ';
            const int key = has_key ? upper : GLFW_KEY_UNKNOWN;
            screen->on_key(key, GLFW_PRESS, std::isupper(static_cast<unsigned char>(c)) != 0 ? GLFW_MOD_SHIFT : 0);
            screen->on_text(static_cast<unsigned char>(c));
            screen->on_key(key, GLFW_RELEASE, 0);
        }
    }
    // The beatmap of the selected row.
    std::string selected_beatmap() const
    {
        const std::optional<size_t> entry = screen->rows.library_entry(screen->rows.selected());
        return entry ? library->songs().entries.at(*entry).beatmap_path.string() : std::string();
    }
    bool selection_in_view() const
    {
        const BoundingBox box = screen->rows.box_of(screen->rows.selected());
        return box.min_y >= -0.01f && box.max_y <= 900.01f;
    }

    const fs::path songs = scratch_dir() / "songs";
    std::optional<PlayerLibrary> library;
};

// Four sets to find among, with the three built-in songs (all by "Zyndra Sound Lab").
void write_four_to_find(const fs::path& songs)
{
    write_map(songs / "a", {.title = "Blue Sky", .artist = "Aoi", .creator = "Keeper"});
    write_map(songs / "b", {.title = "Storm", .artist = "Rain", .creator = "Hoshi"});
    write_map(songs / "c", {.title = "Harbor Lights", .artist = "Pale", .creator = "aoi_fan"});
    write_map(songs / "d", {.title = "Quiet Hills", .artist = "Someone", .creator = "Nobody"});
}

using Titles = std::vector<std::string>;
const Titles all_seven = {"Blend S", "Marble Soda",   "Pokemon Theme", "Blue Sky",
                          "Storm",   "Harbor Lights", "Quiet Hills"};

TEST_F(LibrarySelectTest, LibrarySongsFollowTheBuiltInOnesWithOnlyTheVisibleBoxesMade)
{
    // A library of 300 difficulties: every tenth has no audio.
    for (int i = 0; i < 300; ++i) {
        write_set(songs / ("set " + std::to_string(1000 + i)), "Song " + std::to_string(i), i % 10 != 0);
    }
    use_library();
    const SongLibrary& listed = library->songs();
    ASSERT_EQ(listed.entries.size(), 300u);
    using Lines = std::pair<std::string, std::string>;
    // Two objects in 75 s at OD 0: difficulty 1.0; the boss expected to fall at 70.5 s of the map, 69.5 s
    // after its first object.
    const FightForecast fight{true, 70500.f};
    const std::string figures = "1:15  difficulty 1.0  fight ~1:09";
    EXPECT_EQ(SongSelect::library_label(1, listed, fight), Lines("Song 1 [Hard]", figures + "  Someone  2 objects"));
    EXPECT_EQ(SongSelect::library_label(1, listed, fight, 98765),
              Lines("Song 1 [Hard]", figures + "  best 98765  Someone  2 objects"));
    EXPECT_EQ(SongSelect::library_label(1, listed, FightForecast{}),
              Lines("Song 1 [Hard]", "1:15  difficulty 1.0  fight ...  Someone  2 objects"))
        << "still measured";
    EXPECT_EQ(SongSelect::library_label(1, listed, FightForecast{true, std::nullopt}),
              Lines("Song 1 [Hard]", "1:15  difficulty 1.0  Someone  2 objects"))
        << "a boss that outlasts the song";
    EXPECT_EQ(SongSelect::library_label(0, listed, fight),
              Lines("Song 0 [Hard]", "the audio file song.wav is missing"));
    // A map made for another mode is named so and marked as played converted.
    SongLibrary other_modes;
    for (const int mode : {3, 1}) {
        LibraryEntry entry = listed.entries[1];
        entry.summary.mode = mode;
        other_modes.entries.push_back(entry);
    }
    EXPECT_EQ(SongSelect::library_label(0, other_modes, fight),
              Lines("Song 1 [Hard]", figures + "  Someone  2 objects  mania map, converted"));
    EXPECT_EQ(SongSelect::library_label(1, other_modes, fight, 400),
              Lines("Song 1 [Hard]", figures + "  best 400  Someone  2 objects  taiko map, converted"));
    EXPECT_LE(screen->library_boxes.size(), 12u) << "boxes for the screen, not for every row";

    // Each box shows its row, right under the built-in songs; scrolled, the boxes follow the rows.
    const LibraryRow* second = box_with("Song 1 [Hard]");
    ASSERT_NE(second, nullptr);
    const float row_height = screen->song_buttons[1]->position.y - screen->song_buttons[0]->position.y;
    EXPECT_FLOAT_EQ(second->position.y, screen->song_buttons[2]->position.y + 2.f * row_height);
    // With a long list a wheel notch moves half a box.
    screen->on_scroll(window, {0.f, -200.f});
    const LibraryRow* far = box_with("Song 101 [Hard]");
    ASSERT_NE(far, nullptr) << "the rows scrolled into view have boxes";
    const float far_y = far->position.y;
    EXPECT_GT(far_y, 0.f);
    EXPECT_LT(far_y, 900.f);
    EXPECT_EQ(box_with("Song 1 [Hard]"), nullptr) << "scrolled off: its box is reused";

    // A click on a playable row queues its level and a fresh song select; a row that cannot play is dimmed
    // and does nothing.
    EXPECT_EQ(screen->rows.library_entry(screen->rows.row_at({far->position.x, far_y})), 101u);
    const LibraryRow* missing = box_with("Song 100 [Hard]");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->title_text->color.x, 0.5f);
    screen->on_mouse_click({missing->position.x, missing->position.y});
    EXPECT_EQ(screen->done, 0) << "no audio: it does not start";
    EXPECT_EQ(queued.size(), 0u);
    screen->on_mouse_click({far->position.x, far_y});
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_TRUE(plays(queued.at(0), "Song 101"));
    EXPECT_NE(dynamic_cast<SongSelect*>(queued.at(2)), nullptr);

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

TEST_F(LibrarySelectTest, TheWheelSelectsTheRowThatMovesUnderTheCursor)
{
    for (int i = 0; i < 20; ++i) {
        write_set(songs / ("set " + std::to_string(100 + i)), "Song " + std::to_string(i), true);
    }
    use_library();
    // The screen knows the cursor in its own units. The window's pixels may be others (fullscreen
    // stretches the screen), so the real pointer, far from the rows here, must not count.
    glfwSetCursorPos(window, 10.0, 10.0);
    const int over = screen->rows.first_library_row() + 1;
    const vec2 cursor = screen->rows.centre_of(over);
    screen->on_mouse_move(cursor.x, cursor.y);
    ASSERT_EQ(screen->rows.selected(), over);
    // Two notches down move the list a box up: the next row comes under the still cursor.
    screen->on_scroll(window, {0.f, -2.f});
    EXPECT_EQ(screen->rows.row_at(cursor), over + 1);
    EXPECT_EQ(screen->rows.selected(), over + 1);
}

TEST_F(LibrarySelectTest, TheKeysAndThePadWalkTheListKeepingTheSelectionInView)
{
    // 3 built-in rows and 40 library ones; the 5th library row (row 7) cannot be played.
    for (int i = 0; i < 40; ++i) {
        write_set(songs / ("set " + std::to_string(100 + i)), "Song " + std::to_string(i), i != 4);
    }
    use_library();
    const float row = 128.f;
    const int page = 7; // whole boxes on a 900-unit screen
    // The selected row's box lies whole on the screen.
    const auto in_view = [&] {
        const float top = screen->rows.scroll + static_cast<float>(screen->rows.selected()) * row;
        return top >= -0.01f && top + row <= 900.01f;
    };
    struct Step {
        int key;
        int selected;
    };
    const Step steps[] = {
        {GLFW_KEY_DOWN, 0}, {GLFW_KEY_DOWN, 1},         {GLFW_KEY_UP, 0},
        {GLFW_KEY_UP, 0},   {GLFW_KEY_PAGE_DOWN, page}, {GLFW_KEY_PAGE_DOWN, 2 * page},
        {GLFW_KEY_END, 42}, {GLFW_KEY_DOWN, 42},        {GLFW_KEY_PAGE_UP, 42 - page},
        {GLFW_KEY_HOME, 0},
    };
    for (const Step& step : steps) {
        screen->on_key(step.key, GLFW_PRESS, 0);
        EXPECT_EQ(screen->rows.selected(), step.selected) << "key " << step.key;
        EXPECT_TRUE(in_view()) << "key " << step.key << ", scroll " << screen->rows.scroll;
    }
    EXPECT_FLOAT_EQ(screen->rows.scroll, 0.f);
    screen->on_key(GLFW_KEY_DOWN, GLFW_REPEAT, 0);
    EXPECT_EQ(screen->rows.selected(), 1) << "a held key repeats";

    // Enter starts the selected row, unless it cannot be played.
    screen->on_key(GLFW_KEY_END, GLFW_PRESS, 0);
    for (int i = 42; i > 7; --i) {
        screen->on_key(GLFW_KEY_UP, GLFW_PRESS, 0);
    }
    ASSERT_EQ(screen->rows.selected(), 7);
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    EXPECT_EQ(screen->done, 0);
    screen->on_key(GLFW_KEY_DOWN, GLFW_PRESS, 0);
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_TRUE(plays(queued.at(0), "Song 5"));

    // Escape goes back to the main menu.
    queued.clear();
    screen->done = 0;
    screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(dynamic_cast<MainMenu*>(queued.at(0)), nullptr);

    // The pad: down steps and repeats while held, a shoulder pages, A starts.
    queued.clear();
    screen->done = 0;
    screen->on_key(GLFW_KEY_HOME, GLFW_PRESS, 0);
    ASSERT_TRUE(gamepad_start());
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.plug_in()) << SDL_GetError();
        const auto steps_of = [&](int n) {
            for (int i = 0; i < n; ++i) {
                screen->update(1000.f / 60.f);
            }
        };
        pad.hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
        steps_of(1);
        EXPECT_EQ(screen->rows.selected(), 1);
        steps_of(18); // 0.3 s: not yet repeating
        EXPECT_EQ(screen->rows.selected(), 1);
        steps_of(12); // 0.2 s more: repeating every 70 ms
        EXPECT_GE(screen->rows.selected(), 2);
        EXPECT_LE(screen->rows.selected(), 4);
        pad.hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
        const int before = screen->rows.selected();
        pad.hold(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
        steps_of(2);
        EXPECT_EQ(screen->rows.selected(), before + page);
        EXPECT_TRUE(in_view());
        pad.hold(SDL_CONTROLLER_BUTTON_A, true);
        steps_of(1);
        EXPECT_EQ(screen->done, 1);
        ASSERT_EQ(queued.size(), 3u);
        EXPECT_TRUE(plays(queued.at(0), "Song " + std::to_string(before + page - 3)));
    }
    gamepad_stop();
}

TEST_F(LibrarySelectTest, HoverSelectsAndTheSelectionIsShownUntilAnotherRowIsChosen)
{
    write_set(songs / "one", "One", true);
    use_library();
    const LibraryRow* one = box_with("One [Hard]");
    ASSERT_NE(one, nullptr);
    screen->on_mouse_move(one->position.x, one->position.y);
    EXPECT_EQ(screen->rows.selected(), 3);
    EXPECT_EQ(one->title_text->color.y, 1.f) << "green under the cursor";
    EXPECT_EQ(one->title_text->color.x, 0.f);
    screen->on_mouse_move(100.0, 100.0);
    EXPECT_EQ(screen->rows.selected(), 3) << "the selection stays when the cursor leaves";
    EXPECT_EQ(one->title_text->color.x, 1.f);
    EXPECT_LT(one->title_text->color.z, 0.5f) << "shown yellow";
    screen->on_key(GLFW_KEY_UP, GLFW_PRESS, 0);
    EXPECT_EQ(screen->rows.selected(), 2);
    EXPECT_EQ(one->title_text->color.z, 1.f) << "white again";
}

TEST_F(LibrarySelectTest, TheSelectedSetsPictureIsDecodedAndShownBehindTheList)
{
    // A PNG and a JPEG, each in the proportions of an older 4:3 map, and a set whose picture is missing.
    write_set(songs / "a png", "Red", true, "bg.png");
    write_solid_png((songs / "a png" / "bg.png").string(), 400, 300, 220, 0, 0);
    write_set(songs / "b jpeg", "Blue", true, "pictures/bg.jpg");
    fs::create_directories(songs / "b jpeg" / "pictures");
    write_solid_jpeg((songs / "b jpeg" / "pictures" / "bg.jpg").string(), 400, 300, 0, 0, 220);
    write_set(songs / "c missing", "Gone", true, "nowhere.png");
    use_library();
    screen->back_button.set_position({-1000.f, -1000.f});

    struct Case {
        int row;
        Rgb seen; // at the left of the screen, darkened under the list
    };
    const Case cases[] = {{3, {121, 0, 0}}, {4, {0, 0, 121}}};
    for (const Case& c : cases) {
        screen->select(c.row, true);
        ASSERT_TRUE(step_until([&] {
            return screen->set_picture != nullptr &&
                   screen->shown_picture.find(c.row == 3 ? "bg.png" : "bg.jpg") != std::string::npos;
        })) << c.row;
        clear(1.f, 0.f, 1.f);
        screen->draw();
        EXPECT_TRUE(near_rgb(pixel(20, 450), c.seen, 8)) << c.row;
        EXPECT_TRUE(near_rgb(pixel(20, 5), c.seen, 8)) << "it covers the screen, cut at the edges";
    }
    // A set whose picture cannot be read, and a built-in song, show the menu's background again.
    for (int row : {5, 0}) {
        screen->select(4, false);
        ASSERT_TRUE(step_until([&] { return screen->set_picture != nullptr; }));
        screen->select(row, false);
        EXPECT_TRUE(step_until([&] { return screen->set_picture == nullptr; })) << row;
    }
    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_FALSE(near_rgb(pixel(20, 450), {0, 0, 121}, 30));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LibrarySelectTest, ALargeSetPictureIsKeptAtTheScreensSizeAndAnOversizedOneRefused)
{
    write_set(songs / "a large", "Large", true, "bg.png");
    write_solid_png((songs / "a large" / "bg.png").string(), 2400, 1800, 220, 0, 0);
    write_set(songs / "b oversized", "Oversized", true, "bg.png");
    const std::string oversized = (songs / "b oversized" / "bg.png").string();
    write_solid_png(oversized, 9000, 10, 0, 0, 220);
    use_library();

    screen->select(3, true);
    ASSERT_TRUE(step_until([&] { return screen->set_picture != nullptr; }));
    // As much as covers the 1600 by 900 screen, in the picture's proportions.
    EXPECT_EQ(screen->set_picture->width, 1600);
    EXPECT_EQ(screen->set_picture->height, 1200);
    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_TRUE(near_rgb(pixel(20, 450), {121, 0, 0}, 8));
    EXPECT_TRUE(near_rgb(pixel(20, 5), {121, 0, 0}, 8));

    StdCapture err(STDERR_FILENO);
    screen->select(4, true);
    EXPECT_TRUE(step_until([&] { return screen->set_picture == nullptr; }));
    EXPECT_EQ(err.finish(), oversized + ": a picture of 9000 x 10 pixels, larger than 8192 x 8192: it is not shown\n");
}

TEST_F(LibrarySelectTest, TheSelectionPlaysItsPreviewFromItsPreviewTimeAndAgainAtItsEnd)
{
    // One second of a low tone then two of a high one; the preview starts at the high one.
    FMOD::setManualRendering(true);
    write_set(songs / "tune", "Tune", false, {}, 1000);
    write_set(songs / "vbroken", "Broken", false);
    std::ofstream(songs / "vbroken" / "song.wav") << "this is no sound file";
    {
        const fs::path low = scratch_dir() / "low.wav";
        write_tone(low.string(), ToneFormat::wav, 220.f, 1.f);
        const fs::path high = scratch_dir() / "high.wav";
        write_tone(high.string(), ToneFormat::wav, 880.f, 2.f);
        // Joined into one file by the audio layer's own reading: the test's tone writer makes whole files.
        std::ifstream a(low, std::ios::binary), b(high, std::ios::binary);
        std::string wav_a((std::istreambuf_iterator<char>(a)), {}), wav_b((std::istreambuf_iterator<char>(b)), {});
        // Both are 16-bit mono 44.1 kHz with a 44-byte header: the second's samples follow the first's.
        std::string joined = wav_a + wav_b.substr(44);
        const uint32_t data_bytes = static_cast<uint32_t>(joined.size() - 44);
        const uint32_t riff_bytes = data_bytes + 36;
        joined.replace(4, 4, reinterpret_cast<const char*>(&riff_bytes), 4);
        joined.replace(40, 4, reinterpret_cast<const char*>(&data_bytes), 4);
        std::ofstream(songs / "tune" / "song.wav", std::ios::binary) << joined;
    }
    use_library();
    screen->select(3, true);
    screen->update(100.f);
    EXPECT_TRUE(screen->preview->audio_path().empty()) << "not while the selection moves on";
    screen->update(200.f);
    ASSERT_EQ(screen->preview->audio_path(), (songs / "tune" / "song.wav").string());
    FMOD::System* mix = screen->preview->audio_system();
    ASSERT_NE(mix, nullptr);
    std::vector<float> heard(2 * 4410);
    ASSERT_EQ(mix->renderMix(heard.data(), 4410), FMOD_OK);
    EXPECT_GT(tone_energy(heard, 880.f), 20.f * tone_energy(heard, 220.f)) << "from the preview time";

    // Past the end it starts again from the preview time, not from the start.
    std::vector<float> rest(2 * 44100 * 2);
    mix->renderMix(rest.data(), 44100 * 2);
    screen->update(16.f);
    mix->renderMix(heard.data(), 4410);
    EXPECT_GT(tone_energy(heard, 880.f), 20.f * tone_energy(heard, 220.f));

    // Another selection stops it.
    screen->select(0, false);
    EXPECT_TRUE(screen->preview->audio_path().empty());

    // Audio found to be no audio when its preview is tried: the row says so, dimmed, and does not start.
    screen->select(4, false);
    screen->update(300.f);
    const LibraryRow* broken = box_with("Broken [Hard]");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->details, "the audio file song.wav cannot be decoded");
    EXPECT_LT(broken->title_text->color.z, 0.5f) << "dimmed (and selected)";
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    EXPECT_EQ(screen->done, 0);
    screen->destroy();
    FMOD::setManualRendering(false);
}

TEST_F(LibrarySelectTest, ADroppedArchiveIsImportedAndListedAtOnce)
{
    use_library();
    EXPECT_TRUE(screen->library_boxes.empty());
    const fs::path archive = scratch_dir() / "Dropped Set.osz";
    write_zip(archive,
              {{"map.osu", "osu file format v14\n\n[General]\nAudioFilename: a.wav\n\n[Metadata]\nTitle:Dropped\n"
                           "Version:Easy\n\n[HitObjects]\n256,192,1000,1,0\n"},
               {"a.wav", "RIFF"}});
    const fs::path junk = scratch_dir() / "junk.osz";
    std::ofstream(junk) << "not a zip";
    {
        StdCapture out(STDOUT_FILENO);
        screen->on_drop({archive.string(), junk.string()});
    }
    EXPECT_TRUE(fs::exists(songs / "Dropped Set" / "map.osu"));
    EXPECT_TRUE(screen->last_import_message.starts_with("Not imported: junk.osz: cannot be read as a zip archive"))
        << screen->last_import_message;
    screen->update(1000.f / 60.f);
    EXPECT_NE(box_with("Dropped [Easy]"), nullptr) << "listed without a restart";
    clear(0.f, 0.f, 0.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LibrarySelectTest, ALibrarySongPlaysOverItsPictureAndKeepsItsBestScore)
{
    write_set(songs / "green", "Green", true, "bg.png");
    write_solid_png((songs / "green" / "bg.png").string(), 320, 180, 0, 220, 0);
    use_library();
    const LibraryEntry entry = library->songs().entries.at(0);
    GameContext context = game_context(queued);
    context.library = &*library;
    FMOD::setManualRendering(true);

    // Plays a level of the song to its end in the given state, with that much score made in it.
    const auto play = [&](PlayResult state, int32_t made) {
        SongLevel level(context, song_for(entry));
        StdCapture out(STDOUT_FILENO);
        EXPECT_TRUE(level.init());
        clear(1.f, 0.f, 1.f);
        level.draw();
        // Darkened under the play.
        EXPECT_TRUE(near_rgb(pixel(20, 450), {0, 99, 0}, 8));
        level.update(1000.f / 60.f);
        run.score += made;
        level.play.state = state;
        level.update(1000.f / 60.f);
        level.destroy();
    };
    play(PlayResult::won, 4000);
    EXPECT_EQ(library->best_score(entry), 4000);
    play(PlayResult::lost, 2500);
    EXPECT_EQ(library->best_score(entry), 4000) << "a lower score keeps the best";
    play(PlayResult::running, 9000);
    EXPECT_EQ(library->best_score(entry), 4000) << "a song left before its end is not counted";
    play(PlayResult::lost, 6000);
    EXPECT_EQ(library->best_score(entry), 6000);
    FMOD::setManualRendering(false);

    // Kept in the scores, and shown in song select.
    PlayerLibrary again(PlayerLibrary::Places{songs, {}, {}, scratch_dir() / "scores.db", scratch_dir() / "replays"});
    EXPECT_EQ(again.best_score(entry), 6000);
    screen->destroy();
    screen = std::make_unique<SongSelect>(context);
    ASSERT_TRUE(screen->init());
    const LibraryRow* row = box_with("Green [Hard]");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->details.find("best 6000"), std::string::npos) << row->details;
}

TEST_F(LibrarySelectTest, ALibrarySongsLargePictureIsShownAtTheScreensSizeAndASetWithoutOneGetsTheGamesSpace)
{
    write_set(songs / "green", "Green", true, "bg.png");
    write_solid_png((songs / "green" / "bg.png").string(), 2400, 1800, 0, 220, 0);
    use_library();
    GameContext context = game_context(queued);
    context.library = &*library;
    FMOD::setManualRendering(true);
    {
        SongLevel level(context, song_for(library->songs().entries.at(0)));
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level.init());
        ASSERT_NE(level.own_background, nullptr);
        EXPECT_EQ(level.own_background->width, 1600);
        EXPECT_EQ(level.own_background->height, 1200);
        clear(1.f, 0.f, 1.f);
        level.draw();
        EXPECT_TRUE(near_rgb(pixel(20, 450), {0, 99, 0}, 8));
        EXPECT_TRUE(near_rgb(pixel(1580, 5), {0, 99, 0}, 8));
        level.destroy();
    }
    // A set without a picture plays in the game's own space, drawn over the whole screen.
    write_set(songs / "plain", "Plain", true);
    library->rescan();
    const auto plain = std::find_if(library->songs().entries.begin(), library->songs().entries.end(),
                                    [](const LibraryEntry& e) { return e.summary.title == "Plain"; });
    ASSERT_NE(plain, library->songs().entries.end());
    {
        SongLevel level(context, song_for(*plain));
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level.init());
        EXPECT_EQ(level.own_background, nullptr);
        EXPECT_EQ(level.background.texture, catalogue().get("blends_background"));
        clear(1.f, 0.f, 1.f);
        level.draw();
        for (const auto& [x, y] : {std::pair{5, 5}, {1595, 5}, {5, 895}, {1595, 895}}) {
            EXPECT_FALSE(near_rgb(pixel(x, y), {255, 0, 255}, 30)) << x << ", " << y;
        }
        level.destroy();
    }
    FMOD::setManualRendering(false);
}

TEST_F(LibrarySelectTest, ItComesBackWithTheSongLastSelectedSelectedAndInView)
{
    for (int i = 0; i < 40; ++i) {
        write_set(songs / ("set " + std::to_string(100 + i)), "Song " + std::to_string(i), true);
    }
    use_library();
    GameContext context = game_context(queued);
    context.library = &*library;
    const auto in_view = [](const SongSelect& s) {
        const BoundingBox box = s.rows.box_of(s.rows.selected());
        return box.min_y >= -0.01f && box.max_y <= 900.01f;
    };
    // A fresh song select, as one is queued after a song or by the menus.
    const auto come_back = [&] {
        screen->destroy();
        screen = std::make_unique<SongSelect>(context);
        StdCapture out(STDOUT_FILENO);
        EXPECT_TRUE(screen->init());
    };

    // Walked down to a row far below, then started with Enter: after the song it is where it was.
    screen->on_key(GLFW_KEY_END, GLFW_PRESS, 0);
    for (int i = 0; i < 12; ++i) {
        screen->on_key(GLFW_KEY_UP, GLFW_PRESS, 0);
    }
    const int walked_to = screen->rows.selected();
    ASSERT_EQ(walked_to, 3 + 39 - 12);
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    ASSERT_EQ(screen->done, 1);
    come_back();
    EXPECT_EQ(screen->rows.selected(), walked_to);
    EXPECT_TRUE(in_view(*screen));
    EXPECT_TRUE(step_until([&] { return screen->preview->is_playing(); })) << "its preview plays";
    EXPECT_EQ(screen->preview->audio_path(), (songs / "set 127" / "song.wav").string());

    // Started straight with a click on another row (a built-in one), the keys' selection elsewhere.
    screen->on_mouse_click(screen->rows.centre_of(1));
    ASSERT_EQ(screen->done, 1);
    come_back();
    EXPECT_EQ(screen->rows.selected(), 1);

    // Left with Escape for the main menu (and maybe the options): the row selected then.
    screen->select(20, true);
    screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    ASSERT_EQ(screen->done, 1);
    come_back();
    EXPECT_EQ(screen->rows.selected(), 20);
    EXPECT_TRUE(in_view(*screen));

    // A song that has gone from the library since: nothing is selected, as at first.
    settings.song_select_choice = (songs / "gone" / "map.osu").string();
    come_back();
    EXPECT_EQ(screen->rows.selected(), -1);
}

TEST_F(LibrarySelectTest, ScoresThatCannotBeKeptAreSaidOnceAndTheGamePlaysOn)
{
    write_set(songs / "green", "Green", true);
    std::ofstream(scratch_dir() / "blocked") << "a file, not a folder";
    const fs::path scores_file = scratch_dir() / "blocked" / "scores.db";
    std::string said;
    {
        StdCapture err(STDERR_FILENO);
        library.emplace(PlayerLibrary::Places{songs, {}, {}, scores_file, scores_file.parent_path() / "replays"});
        said = err.finish();
    }
    EXPECT_NE(said.find("Scores are not being kept: "), std::string::npos) << said;
    const LibraryEntry entry = library->songs().entries.at(0);
    PlayRow won;
    won.score = 1234;
    EXPECT_FALSE(library->record_play(entry.beatmap_path, won));
    EXPECT_EQ(library->best_score(entry), 1234) << "this game's plays still show";
    GameContext context = game_context(queued);
    context.library = &*library;
    screen->destroy();
    screen = std::make_unique<SongSelect>(context);
    ASSERT_TRUE(screen->init());
    EXPECT_EQ(screen->last_import_message + "\n", said) << "the same words, where the player looks";
    screen->destroy();
    screen = std::make_unique<SongSelect>(context);
    ASSERT_TRUE(screen->init());
    EXPECT_TRUE(screen->last_import_message.empty()) << "said once";
}

TEST_F(LibrarySelectTest, AProblemWithTheScoresIsShownWholeWithItsFilesByName)
{
    write_set(songs / "green", "Green", true);
    // A folder deep enough that its path alone would fill the line.
    const fs::path data = scratch_dir() / "a player's data folder" / std::string(60, 'd') / "zyndra";
    fs::create_directories(data);
    std::ofstream(data / "scores.db") << "these are not the bytes of a database";
    std::string said;
    {
        StdCapture err(STDERR_FILENO);
        library.emplace(PlayerLibrary::Places{songs, {}, {}, data / "scores.db", data / "replays"});
        said = err.finish();
    }
    EXPECT_NE(said.find((data / "scores.db.damaged").string()), std::string::npos) << "the whole path: " << said;
    GameContext context = game_context(queued);
    context.library = &*library;
    screen->destroy();
    screen = std::make_unique<SongSelect>(context);
    ASSERT_TRUE(screen->init());
    const std::string shown = "cannot read scores.db: file is not a database; it was moved to scores.db.damaged "
                              "and a new one started";
    EXPECT_EQ(screen->last_import_message, shown);

    // Every word is drawn, over more than one line each within the message's width.
    const std::vector<std::string> lines = screen->message_lines();
    ASSERT_GE(lines.size(), 2u);
    ASSERT_LE(lines.size(), 3u);
    std::string joined;
    const TextRenderer measure("Exo2-Light.ttf", 24);
    for (const std::string& line : lines) {
        joined += (joined.empty() ? "" : " ") + line;
        EXPECT_LE(measure.get_text_width(line), 1000.f) << line;
    }
    EXPECT_EQ(joined, shown);

    // A message longer than three lines ends the third with "...".
    screen->last_import_message = std::string(400, 'x') + " " + shown;
    const std::vector<std::string> long_lines = screen->message_lines();
    ASSERT_EQ(long_lines.size(), 3u);
    EXPECT_TRUE(long_lines[2].ends_with("...")) << long_lines[2];
    for (const std::string& line : long_lines) {
        EXPECT_LE(measure.get_text_width(line), 1000.f) << line;
    }
}

TEST_F(LibrarySelectTest, EveryWayOutOfASongKeepsItsPlayOnceAndHandsItToItsResults)
{
    write_set(songs / "green", "Green", true);
    use_library();
    const LibraryEntry entry = library->songs().entries.at(0);
    const std::string md5 = beatmap_md5(entry.beatmap_path).value();
    GameContext context = game_context(queued);
    context.library = &*library;
    FMOD::setManualRendering(true);
    // The level's place in the flow is held by a marker (the level itself is the test's); its results and
    // a song select would follow it.
    struct Marker : Level {
        using Level::Level;
        bool init() override { return true; }
    };
    struct Way {
        const char* name;
        std::function<void(SongLevel&)> take;
        std::optional<PlayResult> kept; // none: no play to keep
        PlayResult told;
        bool reaches_a_circle = true;
    };
    const float step = 1000.f / 60.f;
    const Way ways[] = {
        {"won",
         [&](SongLevel& l) {
             l.play.state = PlayResult::won;
             l.update(step);
         },
         PlayResult::won, PlayResult::won},
        {"lost",
         [&](SongLevel& l) {
             l.play.state = PlayResult::lost;
             l.update(step);
         },
         PlayResult::lost, PlayResult::lost},
        {"left with H", [](SongLevel& l) { l.on_key(GLFW_KEY_H, GLFW_PRESS, 0); }, PlayResult::left, PlayResult::left},
        {"quit on the panel",
         [](SongLevel& l) {
             l.pause();
             l.choose(PauseChoice::quit);
         },
         PlayResult::quit, PlayResult::quit},
        {"retried",
         [](SongLevel& l) {
             l.pause();
             l.choose(PauseChoice::retry);
         },
         PlayResult::quit, PlayResult::quit},
        {"the game closed", [](SongLevel& l) { l.destroy(); }, PlayResult::quit, PlayResult::quit},
        {"quit in the lead-in",
         [](SongLevel& l) {
             l.pause();
             l.choose(PauseChoice::quit);
         },
         std::nullopt, PlayResult::quit, false},
    };
    ScoresDatabase scores(scratch_dir() / "scores.db");
    size_t rows_before = 0;
    for (const Way& way : ways) {
        queued.clear();
        queued.queue(std::make_unique<Marker>(1600.f, 900.f));
        queued.queue(std::make_unique<Marker>(1600.f, 900.f));
        auto outcome = std::make_shared<std::optional<PlayOutcome>>();
        SongLevel level(context, song_for(entry), outcome);
        {
            StdCapture out(STDOUT_FILENO);
            ASSERT_TRUE(level.init()) << way.name;
            level.update(step);
            if (way.reaches_a_circle) {
                level.play.record.judged(1000.f, 1004.f, Grade::perfect);
                level.play.record.missed(76000.f);
            }
            run.score += 700;
            way.take(level);
            level.destroy(); // a second end keeps nothing more
        }
        const std::vector<PlayRow> rows = scores.latest_plays(md5, 100);
        ASSERT_EQ(rows.size(), rows_before + (way.kept ? 1 : 0)) << way.name;
        rows_before = rows.size();
        if (way.kept) {
            EXPECT_EQ(rows[0].result, *way.kept) << way.name;
            // Leaving with H is worth 250 points of its own.
            EXPECT_EQ(rows[0].score, *way.kept == PlayResult::left ? 950 : 700) << way.name;
            EXPECT_EQ(std::pair(rows[0].perfect, rows[0].miss), std::pair(1, 1)) << way.name;
            EXPECT_EQ(rows[0].accuracy, 0.5) << way.name;
            EXPECT_EQ(rows[0].mean_error_ms, 4.0) << way.name;
            // Its replay, beside it and named in it, says the same.
            ASSERT_TRUE(rows[0].replay) << way.name;
            const ReplayRead replay = read_replay_file(scratch_dir() / "replays" / *rows[0].replay);
            ASSERT_TRUE(replay.ok()) << way.name << ": " << replay.reason;
            EXPECT_EQ(replay.replay->result, *way.kept) << way.name;
            EXPECT_EQ(replay.replay->score, rows[0].score) << way.name;
            EXPECT_EQ(replay.replay->beatmap_md5, md5) << way.name;
            ASSERT_NE((*outcome)->replay, nullptr) << way.name << ": the results screen can watch it";
            EXPECT_EQ(*(*outcome)->replay, *replay.replay) << way.name;
        }
        ASSERT_TRUE(outcome->has_value()) << way.name << ": the results screen has it";
        EXPECT_EQ((*outcome)->result, way.told) << way.name;
        EXPECT_EQ((*outcome)->title, "Green [Hard]") << way.name;
        EXPECT_EQ((*outcome)->kept, way.kept.has_value()) << way.name;
        // Quit goes on to the results, not past them; a retry plays the song again before them.
        EXPECT_EQ(queued.size(), std::string(way.name) == "retried" ? 3u : 2u) << way.name;
    }

    // Where no replay can be written (a file stands where its folder would), the play is kept without one,
    // and that is said.
    fs::remove_all(scratch_dir() / "replays");
    std::ofstream(scratch_dir() / "replays") << "a file, not a folder";
    {
        SongLevel level(context, song_for(entry), std::make_shared<std::optional<PlayOutcome>>());
        StdCapture out(STDOUT_FILENO);
        StdCapture err(STDERR_FILENO);
        ASSERT_TRUE(level.init());
        level.update(step);
        level.play.record.judged(1000.f, 1004.f, Grade::perfect);
        level.on_key(GLFW_KEY_H, GLFW_PRESS, 0);
        level.destroy();
    }
    const std::vector<PlayRow> rows = scores.latest_plays(md5, 100);
    ASSERT_EQ(rows.size(), rows_before + 1);
    EXPECT_FALSE(rows[0].replay);
    EXPECT_EQ(library->take_save_problem().rfind("The replay could not be kept: cannot write ", 0), 0u);
    FMOD::setManualRendering(false);
}

TEST_F(LibrarySelectTest, TheSelectedMapsBestPlaysAndOwnOffsetAreShownMovedAndPlayedWith)
{
    write_set(songs / "green", "Green", true);
    write_set(songs / "red", "Red", true);
    use_library();
    const LibraryEntry green = library->songs().entries.at(0);
    const auto play = [](PlayResult result, int64_t score, double accuracy, const char* when) {
        PlayRow row;
        row.result = result;
        row.score = score;
        row.accuracy = accuracy;
        row.played_at = when;
        return row;
    };
    ASSERT_TRUE(library->record_play(green.beatmap_path, play(PlayResult::won, 5000, 0.9642, "2026-12-17T15:04:05Z")));
    ASSERT_TRUE(library->record_play(green.beatmap_path, play(PlayResult::lost, 7000, 0.5, "2026-12-16T09:00:00Z")));
    ASSERT_TRUE(library->record_play(green.beatmap_path, play(PlayResult::left, 9000, 0.99, "2026-12-18T09:00:00Z")));
    setenv("TZ", "UTC", 1);
    tzset();
    GameContext context = game_context(queued);
    context.library = &*library;
    screen->destroy();
    screen = std::make_unique<SongSelect>(context);
    ASSERT_TRUE(screen->init());
    screen->select(screen->rows.first_library_row(), true);
    EXPECT_EQ(screen->best_play_lines(), (std::vector<std::string>{"1.  7000   50.00 %   2026-12-16 09:00   lost",
                                                                   "2.  5000   96.42 %   2026-12-17 15:04   won",
                                                                   "-  9000   99.00 %   2026-12-18 09:00   (left)"}))
        << "the song left midway ranks nowhere, listed under the best";
    EXPECT_EQ(screen->map_offset_line(), "This map's offset: 0 ms   (Left / Right)");
    ASSERT_NE(box_with("Green [Hard]"), nullptr);
    EXPECT_NE(box_with("Green [Hard]")->details.find("best 7000"), std::string::npos);

    // Right twice and Left once: 5 ms, kept for the map, shown in its row; the other map keeps its own.
    screen->on_key(GLFW_KEY_RIGHT, GLFW_PRESS, 0);
    screen->on_key(GLFW_KEY_RIGHT, GLFW_REPEAT, 0);
    screen->on_key(GLFW_KEY_LEFT, GLFW_PRESS, 0);
    EXPECT_EQ(library->map_offset(green.beatmap_path), 5);
    EXPECT_EQ(screen->map_offset_line(), "This map's offset: +5 ms   (Left / Right)");
    EXPECT_NE(box_with("Green [Hard]")->details.find("offset +5 ms"), std::string::npos)
        << box_with("Green [Hard]")->details;
    EXPECT_EQ(box_with("Red [Hard]")->details.find("offset"), std::string::npos);
    screen->select(screen->rows.first_library_row() + 1, true);
    EXPECT_TRUE(screen->best_play_lines().empty());
    EXPECT_EQ(screen->map_offset_line(), "This map's offset: 0 ms   (Left / Right)");
    // A map only ever quit lists those plays, the latest first; more of them while no play ranks.
    const LibraryEntry red = library->songs().entries.at(1);
    for (int i = 0; i < 5; ++i) {
        const std::string when = "2026-12-1" + std::to_string(i) + "T09:00:00Z";
        ASSERT_TRUE(library->record_play(red.beatmap_path, play(PlayResult::quit, 100 * i, 0.5, when.c_str())));
    }
    screen->select(screen->rows.first_library_row(), true);
    screen->select(screen->rows.first_library_row() + 1, true);
    const std::vector<std::string> quit_lines = screen->best_play_lines();
    ASSERT_EQ(quit_lines.size(), 5u);
    EXPECT_EQ(quit_lines[0], "-  400   50.00 %   2026-12-14 09:00   (quit)");
    EXPECT_EQ(quit_lines[4], "-  0   50.00 %   2026-12-10 09:00   (quit)");
    // A built-in song's map has plays but no offset of its own.
    screen->select(0, true);
    EXPECT_EQ(screen->map_offset_line(), "");
    screen->on_key(GLFW_KEY_RIGHT, GLFW_PRESS, 0);

    // Played with the game's offset and the map's together, once.
    settings.options.audio_offset_ms = 20;
    FMOD::setManualRendering(true);
    const auto first_song_time = [&](const LibraryEntry& entry, int32_t map_offset) {
        SongLevel level(context, song_for(entry));
        StdCapture out(STDOUT_FILENO);
        EXPECT_TRUE(level.init());
        EXPECT_EQ(level.map_offset_ms, map_offset);
        level.update(1000.f / 60.f);
        level.destroy();
        return level.play.song_time;
    };
    // The two maps are the same but for the offset: the one with its own starts that much further behind.
    EXPECT_FLOAT_EQ(first_song_time(library->songs().entries.at(1), 0) - first_song_time(green, 5), 5.f);
    FMOD::setManualRendering(false);
    settings.options.audio_offset_ms = 0;
}

TEST_F(LibrarySelectTest, TheEndIsShownAndItsScoreKeptBeforeAKeyCanLeaveIt)
{
    // The song runs out in a step, and Space comes stamped within that same step (the pad's Start is read at
    // the next update): it reaches the level after the step, before anything was drawn.
    write_set(songs / "green", "Green", true);
    use_library();
    const LibraryEntry entry = library->songs().entries.at(0);
    GameContext context = game_context(queued);
    context.library = &*library;
    FMOD::setManualRendering(true);
    ASSERT_TRUE(gamepad_start());
    struct Case {
        const char* key;
        int32_t made;
    };
    for (const Case c : {Case{"space", 3000}, Case{"start", 5000}}) {
        SongLevel level(context, song_for(entry));
        StdCapture out(STDOUT_FILENO);
        ASSERT_TRUE(level.init());
        level.update(1000.f / 60.f);
        run.score += c.made;
        level.play.song_time = static_cast<float>(level.play.song_length) + 10.f;
        std::optional<VirtualPad> pad;
        const auto press = [&] {
            if (std::string(c.key) == "space") {
                level.on_timed_key(GLFW_KEY_SPACE, GLFW_PRESS, 0, 5.f);
            } else {
                level.update(1000.f / 60.f);
            }
        };
        if (std::string(c.key) == "start") {
            pad.emplace();
            ASSERT_TRUE(pad->plug_in()) << SDL_GetError();
        }
        level.update(1000.f / 60.f);
        ASSERT_EQ(level.play.state, PlayResult::lost) << c.key;
        // (Start pressed while the song still runs pauses it: here it comes as the song has just ended.)
        if (pad) {
            pad->hold(SDL_CONTROLLER_BUTTON_START, true);
        }
        EXPECT_EQ(library->best_score(entry), c.made) << c.key << ": kept in the step the song ended";
        press();
        EXPECT_EQ(level.done, 0) << c.key << ": the result was never on the screen";
        level.draw();
        press();
        EXPECT_EQ(level.done, 1) << c.key << ": once shown, the key leaves it";
        level.destroy();
    }
    gamepad_stop();
    FMOD::setManualRendering(false);
}

TEST_F(LibrarySelectTest, TypingFindsTheSongsWithItInTheirTitleArtistOrCreator)
{
    write_four_to_find(songs);
    use_library();
    ASSERT_EQ(listed_titles(), all_seven);
    EXPECT_EQ(screen->find_line(), "");
    // What the screen shows around the find line, to see it drawn.
    const auto find_area = [&] {
        clear(0.f, 0.f, 0.f);
        screen->draw();
        const std::vector<unsigned char> frame = frame_rgb();
        std::vector<unsigned char> area;
        for (int y = 150; y < 190; ++y) {
            const auto row = frame.begin() + (static_cast<ptrdiff_t>(y) * 1600 + 40) * 3;
            area.insert(area.end(), row, row + 760 * 3);
        }
        return area;
    };
    const std::vector<unsigned char> nothing_typed = find_area();
    const auto on_row = [&](vec2 at, int row) {
        const vec2 centre = screen->rows.centre_of(row);
        return at.x == centre.x && at.y == centre.y;
    };

    struct Case {
        std::string typed;
        Titles listed;
    };
    const Case cases[] = {
        {"aoi", {"Blue Sky", "Harbor Lights"}},                     // an artist, and a creator
        {"RAIN", {"Storm"}},                                        // an artist, in another case
        {"hoshi", {"Storm"}},                                       // a creator
        {"sky", {"Blue Sky"}},                                      // a title
        {"marble", {"Marble Soda"}},                                // a built-in song by its title
        {"Sound Lab", {"Blend S", "Marble Soda", "Pokemon Theme"}}, // and by its artist
        {"sky rain", {}},                                           // all of it in one place
    };
    for (const Case& c : cases) {
        type(c.typed);
        EXPECT_EQ(listed_titles(), c.listed) << c.typed;
        EXPECT_EQ(screen->find_line(), "Find: " + c.typed + (c.listed.empty() ? "  (nothing found)" : "")) << c.typed;
        // Only the listed songs have boxes on the screen, each on its row.
        for (int row = 0; row < static_cast<int>(screen->rows.count()); ++row) {
            if (const std::optional<size_t> song = screen->rows.built_in_song(row)) {
                EXPECT_TRUE(on_row(screen->song_buttons[*song]->position, row)) << c.typed;
            } else {
                const LibraryRow* box = box_with(c.listed[row] + " [Hard]");
                ASSERT_NE(box, nullptr) << c.typed << ": " << c.listed[row];
                EXPECT_TRUE(on_row(box->position, row)) << c.typed;
            }
        }
        for (const auto& button : screen->song_buttons) {
            if (std::find(c.listed.begin(), c.listed.end(), button->get_label()) == c.listed.end()) {
                EXPECT_FALSE(is_on_screen(button->get_bounding_box(), 900.f)) << c.typed << ": " << button->get_label();
            }
        }
        for (const auto& box : screen->library_boxes) {
            if (!box->title.empty()) {
                EXPECT_NE(std::find(c.listed.begin(), c.listed.end(), box->title.substr(0, box->title.size() - 7)),
                          c.listed.end())
                    << c.typed << ": " << box->title;
            }
        }
        EXPECT_NE(find_area(), nothing_typed) << c.typed << ": the find line is drawn";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // Escape gives the find up and lists every song again, staying here.
        screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
        EXPECT_TRUE(screen->find.empty()) << c.typed;
        EXPECT_EQ(listed_titles(), all_seven) << c.typed;
        EXPECT_EQ(screen->done, 0) << c.typed;
        EXPECT_EQ(queued.size(), 0u) << c.typed;
    }
    EXPECT_EQ(find_area(), nothing_typed) << "no find line once the find is given up";
}

TEST_F(LibrarySelectTest, BackspaceTakesBackACharacterAndEscapeTheFindBeforeItGoesBack)
{
    write_four_to_find(songs);
    use_library();
    type("Stormy");
    EXPECT_TRUE(listed_titles().empty());
    struct Step {
        int action;       // Backspace pressed or repeated; 0: "é" typed
        std::string find; // what is left to find
        size_t listed;    // rows listed
    };
    const Step steps[] = {
        {GLFW_PRESS, "Storm", 1}, {0, "Storm\xC3\xA9", 0}, {GLFW_PRESS, "Storm", 1}, {GLFW_REPEAT, "Stor", 1},
        {GLFW_REPEAT, "Sto", 1},  {GLFW_REPEAT, "St", 1},  {GLFW_REPEAT, "S", 7},    {GLFW_REPEAT, "", 7},
        {GLFW_PRESS, "", 7}, // nothing left to take back: nothing happens
    };
    for (const Step& step : steps) {
        if (step.action == 0) {
            screen->on_text(0xE9);
        } else {
            screen->on_key(GLFW_KEY_BACKSPACE, step.action, 0);
        }
        EXPECT_EQ(screen->find.text(), step.find);
        EXPECT_EQ(screen->rows.count(), step.listed) << step.find;
    }
    EXPECT_EQ(listed_titles(), all_seven);
    EXPECT_EQ(screen->find_line(), "");
    EXPECT_EQ(screen->done, 0);

    // Escape with a find clears it; with none it goes back to the main menu.
    type("blue");
    screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    EXPECT_TRUE(screen->find.empty());
    EXPECT_EQ(screen->done, 0);
    screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(dynamic_cast<MainMenu*>(queued.at(0)), nullptr);
}

TEST_F(LibrarySelectTest, AFindKeepsTheSelectedSongOrSelectsTheFirstOneListed)
{
    write_four_to_find(songs);
    use_library();
    const auto beatmap_of = [&](const std::string& set) { return (songs / set / "map.osu").string(); };
    struct Case {
        const char* first_selected; // a set, or none
        std::string typed;
        const char* then_selected; // a set, or none
        int row;
    };
    const Case cases[] = {
        {"c", "aoi", "c", 1},      // still listed: kept, on its new row
        {"b", "aoi", "a", 0},      // found no more: the first row listed
        {nullptr, "aoi", "a", 0},  // nothing selected: the first found, for Enter to start
        {"b", "zzz", nullptr, -1}, // nothing listed
    };
    for (const Case& c : cases) {
        if (c.first_selected != nullptr) {
            screen->select(screen->rows.first_library_row() + (c.first_selected[0] - 'a'), true);
        }
        ASSERT_EQ(screen->rows.selected() >= 0, c.first_selected != nullptr) << c.typed;
        type(c.typed);
        EXPECT_EQ(screen->rows.selected(), c.row) << c.typed;
        const std::string expected = c.then_selected != nullptr ? beatmap_of(c.then_selected) : std::string();
        EXPECT_EQ(selected_beatmap(), expected) << c.typed;
        EXPECT_EQ(settings.song_select_choice, expected) << c.typed << ": kept for when song select comes back";
        // Given up, the selection stays on the same song.
        screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
        EXPECT_EQ(selected_beatmap(), expected) << c.typed;
        if (!expected.empty()) {
            EXPECT_TRUE(selection_in_view()) << c.typed;
        }
        // The next case starts from a fresh screen, with nothing selected.
        settings.song_select_choice.clear();
        use_library();
    }
}

TEST_F(LibrarySelectTest, TheKeysThatTypeOnlyTypeAndTheOthersStillWork)
{
    write_four_to_find(songs);
    use_library();
    run.score = 100;
    settings.show_hitboxes = false;
    // H (250 points and leave) and P (hitboxes) are letters here, as are Space and the digits.
    type("hP 1");
    EXPECT_EQ(screen->find.text(), "hP 1");
    EXPECT_EQ(screen->done, 0);
    EXPECT_EQ(run.score, 100);
    EXPECT_FALSE(settings.show_hitboxes);
    EXPECT_EQ(queued.size(), 0u);
    screen->on_key(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);

    // The arrows walk the rows found, and Enter starts the one selected.
    type("S");
    ASSERT_EQ(listed_titles(), all_seven);
    screen->on_key(GLFW_KEY_BACKSPACE, GLFW_PRESS, 0);
    type("t");
    ASSERT_EQ(listed_titles(), (Titles{"Pokemon Theme", "Storm", "Harbor Lights", "Quiet Hills"}));
    EXPECT_EQ(screen->rows.selected(), 0);
    screen->on_key(GLFW_KEY_END, GLFW_PRESS, 0);
    screen->on_key(GLFW_KEY_UP, GLFW_PRESS, 0);
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, 0);
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_TRUE(plays(queued.at(0), "Harbor Lights"));
}

TEST_F(LibrarySelectTest, TheLibraryIsSortedByDifficultyKeepingTheSelectedSongInView)
{
    // Thirty songs, named in the library's order; two by two from the hardest (Song 00 and Song 01) to
    // the easiest (Song 28 and Song 29), each pair as hard as each other.
    for (int i = 0; i < 30; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Song %02d", i);
        const int objects = 10 + 10 * (14 - i / 2);
        write_map(songs / ("set " + std::to_string(100 + i)),
                  {.title = title, .objects = objects, .every_ms = 60000 / (objects - 1)});
    }
    use_library();
    Titles by_name(all_seven.begin(), all_seven.begin() + 3);
    Titles by_difficulty = by_name;
    for (int i = 0; i < 30; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Song %02d", i);
        by_name.push_back(title);
        std::snprintf(title, sizeof title, "Song %02d", 28 - i / 2 * 2 + i % 2);
        by_difficulty.push_back(title);
    }
    EXPECT_EQ(listed_titles(), by_name);
    EXPECT_EQ(screen->sort_button.get_label(), "Sort: name");

    // Song 05, far down by difficulty, is selected; Tab sorts by difficulty, a click on the button by name.
    screen->select(3 + 5, true);
    const std::string song_05 = selected_beatmap();
    struct Step {
        std::function<void()> act;
        const Titles& listed;
        const char* label;
        int row; // of Song 05
    };
    const Step steps[] = {
        {[&] { screen->on_key(GLFW_KEY_TAB, GLFW_PRESS, 0); }, by_difficulty, "Sort: difficulty", 3 + 25},
        {[&] { screen->on_mouse_click(screen->sort_button.position); }, by_name, "Sort: name", 3 + 5},
        {[&] { screen->on_key(GLFW_KEY_TAB, GLFW_PRESS, 0); }, by_difficulty, "Sort: difficulty", 3 + 25},
        // Song select comes back sorted as it was left.
        {[&] { use_library(); }, by_difficulty, "Sort: difficulty", 3 + 25},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(listed_titles(), step.listed) << step.label;
        EXPECT_EQ(screen->sort_button.get_label(), step.label);
        EXPECT_EQ(settings.song_select_order,
                  std::string(step.label) == "Sort: name" ? SongOrder::name : SongOrder::difficulty);
        EXPECT_EQ(screen->rows.selected(), step.row) << step.label;
        EXPECT_EQ(selected_beatmap(), song_05) << step.label;
        EXPECT_TRUE(selection_in_view()) << step.label << ", scroll " << screen->rows.scroll;
        EXPECT_EQ(screen->done, 0) << step.label;
    }
    // The rows on the screen never go down in difficulty.
    float before = 0.f;
    for (int row = screen->rows.on_screen().first; row < screen->rows.on_screen().end; ++row) {
        if (const std::optional<size_t> entry = screen->rows.library_entry(row)) {
            const float difficulty = map_difficulty(library->songs().entries[*entry].summary);
            EXPECT_GE(difficulty, before) << row;
            before = difficulty;
        }
    }

    // Found and sorted at once: the songs from 20 on, easiest first.
    type("song 2");
    EXPECT_EQ(listed_titles(), (Titles{"Song 28", "Song 29", "Song 26", "Song 27", "Song 24", "Song 25", "Song 22",
                                       "Song 23", "Song 20", "Song 21"}));
}

TEST_F(LibrarySelectTest, AnOrderIsOfferedOnceTheLibraryListsSongs)
{
    use_library();
    const auto sort_button_drawn = [&] {
        clear(1.f, 0.f, 1.f);
        screen->draw();
        // The button's label, white or green, over its dark box.
        int light = 0;
        for (int x = 60; x < 340; x += 2) {
            const Rgb seen = pixel(x, 60);
            light += seen[1] > 200 ? 1 : 0;
        }
        return light > 0;
    };
    // The order after Tab, then after a click on the button.
    const auto tab_then_click = [&] {
        screen->on_key(GLFW_KEY_TAB, GLFW_PRESS, 0);
        const SongOrder after_tab = settings.song_select_order;
        screen->on_mouse_click(screen->sort_button.position);
        return std::pair(after_tab, settings.song_select_order);
    };
    EXPECT_FALSE(sort_button_drawn());
    EXPECT_EQ(tab_then_click(), std::pair(SongOrder::name, SongOrder::name)) << "nothing to order";
    EXPECT_EQ(screen->done, 0);

    write_map(songs / "a", {.title = "Arrived"});
    library->rescan();
    screen->update(1000.f / 60.f);
    EXPECT_TRUE(sort_button_drawn());
    EXPECT_EQ(tab_then_click(), std::pair(SongOrder::difficulty, SongOrder::name));
}

TEST_F(LibrarySelectTest, ARowShowsItsDifficultyAndMeasuredFightAndDropsALongArtistFirst)
{
    // 481 objects 0.4 s apart at OD 8: 3:12 long, 2.5 objects a second.
    write_map(songs / "long", {.title = "Long",
                               .artist = "An Artist Whose Name Runs On And On Past Any Row",
                               .objects = 481,
                               .every_ms = 400,
                               .od = 8.f});
    use_library();
    const LibraryRow* row = box_with("Long [Hard]");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->details.find("fight ..."), std::string::npos) << "measured off the frame's thread";
    ASSERT_TRUE(step_until([&] { return row->details.find("fight ...") == std::string::npos; })) << row->details;
    // The fight the good player of the first seed has, as a play with that seed measures it.
    const LibraryEntry& entry = library->songs().entries.at(0);
    std::ifstream file(entry.beatmap_path);
    const Beatmap beatmap = parse_beatmap(file, nullptr, BeatmapRules::library);
    const MeasuredFight measured = measure_library_fight(beatmap, 1);
    ASSERT_TRUE(measured.good_wins_at_ms);
    const std::string figures =
        "3:12  difficulty 3.3  " + fight_figure(entry.summary, {true, measured.good_wins_at_ms});
    EXPECT_EQ(row->details, figures + "  An Artist Whose Name Runs On And On Past Any Row  481 objects");
    // Too long for the row: the artist goes, and nothing is cut.
    EXPECT_EQ(row->shown_details, figures + "  481 objects");
}

TEST_F(LibrarySelectTest, ALongTitleKeepsItsDifficultyAndARowWithoutItsBoxIsBackedAndTheSortLabelFitsItsButton)
{
    write_map(songs / "a", {.title = "A Rather Long Song Title That Goes On For A While"});
    write_map(songs / "b", {.title = "Short"});
    use_library();
    // Cut after a whole word of the song's title, the difficulty's name whole.
    const LibraryRow* row = box_with("A Rather Long Song Title That Goes On For A While [Hard]");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->shown_title.ends_with("... [Hard]")) << row->shown_title;
    const std::string head = row->shown_title.substr(0, row->shown_title.size() - std::string("... [Hard]").size());
    EXPECT_TRUE(std::string("A Rather Long Song Title That Goes On For A While").starts_with(head + " "))
        << "cut between words: " << row->shown_title;

    // The row neither selected nor under the cursor draws a dark band behind its lines, over whatever
    // the menu's picture shows there.
    LibraryRow* plain = nullptr;
    for (const auto& box : screen->library_boxes) {
        if (box->title == "Short [Hard]") {
            plain = box.get();
        }
    }
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->boxed);
    const int x = static_cast<int>(plain->get_bounding_box().min_x) + 245;
    const int y = static_cast<int>(plain->position.y) + 20;
    screen->draw();
    const Rgb backed = pixel(x, y);
    plain->show("", "");
    screen->draw();
    const Rgb bare = pixel(x, y);
    EXPECT_LT(backed[0] + backed[1] + backed[2], (bare[0] + bare[1] + bare[2]) / 2 + 10)
        << "backed " << int(backed[0]) << "," << int(backed[1]) << "," << int(backed[2]) << ", bare " << int(bare[0])
        << "," << int(bare[1]) << "," << int(bare[2]);

    // The longer of the sort button's labels clear of its frame's corners (40 px each side).
    const BoundingBox button = screen->sort_button.get_bounding_box();
    EXPECT_LE(screen->sort_button.label_renderer->get_text_width("Sort: difficulty"),
              button.max_x - button.min_x - 2.f * 40.f);
}

TEST(FightFigureTest, CountsFromTheFirstObjectAndNeverReadsAsLongAsASongItEndsBefore)
{
    BeatmapSummary summary;
    summary.last_object_ms = 101000;
    summary.length_ms = 100500; // the first object at 0.5 s
    struct Case {
        const char* what;
        FightForecast forecast;
        const char* figure;
    };
    const Case cases[] = {
        {"being measured", {}, "fight ..."},
        {"won at 86 s of the map", {true, 86000.f}, "fight ~1:25"},
        {"won within the song's last second", {true, 100900.f}, "fight ~1:39"},
        {"won as the last object comes", {true, 101000.f}, "fight ~1:40"},
        {"won before the first object", {true, 300.f}, "fight ~0:00"},
        {"the boss outlasts the song", {true, std::nullopt}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fight_figure(summary, c.forecast), c.figure) << c.what;
    }
}

} // namespace

namespace {

TEST_F(LibrarySelectTest, AListedPlayOrADroppedReplayIsWatchedAndSongSelectComesBackAfter)
{
    write_set(songs / "green", "Green", true);
    use_library();
    const LibraryEntry green = library->songs().entries.at(0);
    Replay replay;
    replay.game_version = "1.0.0";
    replay.beatmap_md5 = *library->md5_of(green.beatmap_path);
    replay.map_title = "Green [Hard]";
    replay.played_at = "2026-12-17T15:04:05Z";
    replay.seed = 77;
    replay.song_times = {16.f, 33.f};
    const std::optional<std::string> name = library->keep_replay(replay);
    ASSERT_TRUE(name);
    EXPECT_TRUE(fs::is_regular_file(scratch_dir() / "replays" / *name)) << *name;
    EXPECT_NE(library->keep_replay(replay), name) << "a second play in the same second has a name of its own";
    PlayRow best;
    best.played_at = replay.played_at;
    best.score = 900;
    best.replay = name;
    PlayRow without = best;
    without.score = 100;
    without.replay.reset();
    ASSERT_TRUE(library->record_play(green.beatmap_path, best));
    ASSERT_TRUE(library->record_play(green.beatmap_path, without));

    struct Marker : Level {
        using Level::Level;
        bool init() override { return true; }
    };
    const auto fresh_screen = [&] {
        queued.clear();
        queued.queue(std::make_unique<Marker>(1600.f, 900.f)); // song select's place
        GameContext context = game_context(queued);
        context.library = &*library;
        context.forecasts = &forecasts;
        screen->destroy();
        screen = std::make_unique<SongSelect>(context);
        StdCapture out(STDOUT_FILENO);
        EXPECT_TRUE(screen->init());
        screen->select(screen->rows.first_library_row(), true);
    };
    const auto watched_next = [&]() -> const SongLevel* {
        EXPECT_EQ(screen->done, 1);
        EXPECT_EQ(queued.size(), 3u);
        EXPECT_NE(queued.size() == 3 ? dynamic_cast<SongSelect*>(queued.at(2)) : nullptr, nullptr)
            << "song select again after it";
        return queued.size() == 3 ? dynamic_cast<SongLevel*>(queued.at(1)) : nullptr;
    };

    // Shift with the arrows chooses among the plays, round; Shift+Enter watches the one chosen.
    fresh_screen();
    screen->on_key(GLFW_KEY_DOWN, GLFW_PRESS, GLFW_MOD_SHIFT);
    screen->on_key(GLFW_KEY_DOWN, GLFW_PRESS, GLFW_MOD_SHIFT);
    ASSERT_EQ(screen->best_play_lines().size(), 2u);
    EXPECT_EQ(screen->best_play_lines()[1].rfind("> 2.  100", 0), 0u) << screen->best_play_lines()[1];
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, GLFW_MOD_SHIFT);
    EXPECT_EQ(screen->done, 0);
    EXPECT_EQ(screen->last_import_message, "This play has no replay");
    screen->on_key(GLFW_KEY_DOWN, GLFW_PRESS, GLFW_MOD_SHIFT);
    EXPECT_EQ(screen->best_play_lines()[0].rfind("> 1.  900", 0), 0u) << screen->best_play_lines()[0];
    EXPECT_EQ(screen->rows.selected(), screen->rows.first_library_row()) << "the songs' cursor stays";
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, GLFW_MOD_SHIFT);
    const SongLevel* watching = watched_next();
    ASSERT_NE(watching, nullptr);
    EXPECT_TRUE(watching->watching());
    EXPECT_EQ(watching->watched->seed, 77u);
    EXPECT_EQ(watching->song().beatmap_path(), green.beatmap_path.string());

    // A click on a listed play watches it too.
    fresh_screen();
    screen->on_mouse_click({60.f, 250.f + 30.f - 10.f});
    ASSERT_NE(watched_next(), nullptr);

    // A replay dropped on the window is watched; a file that is none says so and stays.
    fresh_screen();
    const fs::path broken = scratch_dir() / "broken.zrp";
    std::ofstream(broken) << "nothing of a replay in here, only text";
    {
        StdCapture err(STDERR_FILENO);
        screen->on_drop({broken.string()});
    }
    EXPECT_EQ(screen->done, 0);
    EXPECT_EQ(screen->last_import_message, "broken.zrp: This replay cannot be watched: not a replay file");
    // In the middle of a run (a screen queued after this one) a replay waits for the run's end.
    queued.queue(std::make_unique<Marker>(1600.f, 900.f));
    screen->on_drop({(scratch_dir() / "replays" / *name).string()});
    EXPECT_EQ(screen->done, 0);
    EXPECT_EQ(screen->last_import_message, "Replays are watched from the main menu or song select");
    fresh_screen();
    screen->on_drop({(scratch_dir() / "replays" / *name).string()});
    ASSERT_NE(watched_next(), nullptr);

    // A play that was quit is listed under the best and watched as they are.
    PlayRow quit = best;
    quit.result = PlayResult::quit;
    quit.score = 5000;
    ASSERT_TRUE(library->record_play(green.beatmap_path, quit));
    fresh_screen();
    screen->on_key(GLFW_KEY_UP, GLFW_PRESS, GLFW_MOD_SHIFT);
    ASSERT_EQ(screen->best_play_lines().size(), 3u);
    EXPECT_EQ(screen->best_play_lines()[2].rfind("> -  5000", 0), 0u) << screen->best_play_lines()[2];
    EXPECT_NE(screen->best_play_lines()[2].find("(quit)"), std::string::npos) << screen->best_play_lines()[2];
    screen->on_key(GLFW_KEY_ENTER, GLFW_PRESS, GLFW_MOD_SHIFT);
    ASSERT_NE(watched_next(), nullptr);
}

} // namespace

namespace {

TEST_F(LibrarySelectTest, ThePracticeKeysSetTheRateASectionOnThePreviewAndNoFailForTheSongsStartedHere)
{
    FMOD::setManualRendering(true); // the preview moves only as the test renders it
    write_set(songs / "tune", "Tune", false, {}, 1000);
    write_tone((songs / "tune" / "song.wav").string(), ToneFormat::wav, 440.f, 10.f);
    use_library();
    const auto press = [&](int key, int mods = 0) {
        screen->on_key(key, GLFW_PRESS, mods);
        screen->on_key(key, GLFW_RELEASE, mods);
    };

    // The rate in steps of 0.05, held within 0.50x..2.00x; its keys type nothing.
    for (int i = 0; i < 10; ++i) {
        press(GLFW_KEY_RIGHT_BRACKET);
        screen->on_text(']');
    }
    EXPECT_EQ(settings.practice.rate_percent, 150);
    for (int i = 0; i < 30; ++i) {
        press(GLFW_KEY_LEFT_BRACKET);
    }
    EXPECT_EQ(settings.practice.rate_percent, 50);
    press(GLFW_KEY_RIGHT_BRACKET);
    EXPECT_EQ(settings.practice.rate_percent, 55);
    for (const unsigned int c : {'[', ']', '{', '}', '\\', '|'}) {
        screen->on_text(c);
    }
    EXPECT_EQ(screen->find.text(), "");
    // The pad's triggers step it too, a pull at a time.
    ASSERT_TRUE(gamepad_start());
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.plug_in()) << SDL_GetError();
        const auto steps = [&] {
            for (int i = 0; i < 3; ++i) {
                screen->update(1000.f / 60.f);
            }
        };
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        steps();
        EXPECT_EQ(settings.practice.rate_percent, 60) << "one step, however long it is held";
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
        steps();
        EXPECT_EQ(settings.practice.rate_percent, 55);
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        steps();
    }
    gamepad_stop();

    // The library's row shows the rate, and its preview plays at it: a second heard is 0.55 s of the song.
    screen->select(3, true);
    screen->update(300.f);
    ASSERT_FALSE(screen->preview->audio_path().empty());
    const LibraryRow* row = box_with("Tune [Hard]");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->details.starts_with("at 0.55x  ")) << row->details;
    FMOD::System* mix = screen->preview->audio_system();
    std::vector<float> heard(2 * 44100);
    mix->renderMix(heard.data(), 44100);
    EXPECT_NEAR(screen->preview->heard_ms().value_or(0), 1000 + 550, 5);

    // The section's start where the preview is heard, its end 2.2 s of the song later (4 s heard).
    press(GLFW_KEY_LEFT_BRACKET, GLFW_MOD_SHIFT);
    const int start = screen->preview->heard_ms().value_or(-1);
    // An end too soon after the start is refused and said, and leaves what was set.
    mix->renderMix(heard.data(), 44100);
    press(GLFW_KEY_RIGHT_BRACKET, GLFW_MOD_SHIFT);
    EXPECT_EQ(screen->practice_notice, "That end is refused: A section lasts two seconds at least");
    ASSERT_TRUE(settings.practice.section);
    EXPECT_EQ(*settings.practice.section, (SongSection{start, 10000})) << "the start, to the song's end";
    for (int i = 0; i < 3; ++i) {
        mix->renderMix(heard.data(), 44100);
    }
    press(GLFW_KEY_RIGHT_BRACKET, GLFW_MOD_SHIFT);
    EXPECT_EQ(screen->practice_notice, "");
    EXPECT_EQ(*settings.practice.section, (SongSection{start, start + 2200}));
    // Shift+Left and Right move the preview through the song, to find a section's start.
    const int before = screen->preview->heard_ms().value_or(-1);
    press(GLFW_KEY_RIGHT, GLFW_MOD_SHIFT);
    EXPECT_EQ(screen->preview->heard_ms().value_or(-1), before + 5000);
    press(GLFW_KEY_LEFT, GLFW_MOD_SHIFT);
    press(GLFW_KEY_LEFT, GLFW_MOD_SHIFT);
    EXPECT_EQ(screen->preview->heard_ms().value_or(-1), 0) << "held within the song";
    EXPECT_EQ(*settings.practice.section, (SongSection{start, start + 2200})) << "the section stays as marked";
    press(GLFW_KEY_BACKSLASH);
    EXPECT_TRUE(settings.practice.no_fail);
    const std::vector<std::string> lines = screen->practice_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Practice: 0.55x, 0:01-0:03, no-fail");

    // A built-in song is played at the rate and with no-fail, but without the library map's section.
    screen->select(0, false);
    EXPECT_EQ(screen->practice_for(0), (Practice{55, std::nullopt, true}));
    // The map it was marked on is started with all of it.
    screen->select(3, false);
    press(GLFW_KEY_ENTER);
    ASSERT_EQ(queued.size(), 3u);
    const auto* level = dynamic_cast<SongLevel*>(queued.at(0));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->asked_practice, (Practice{55, SongSection{start, start + 2200}, true}));
    // Shift+\ forgets the section.
    press(GLFW_KEY_BACKSLASH, GLFW_MOD_SHIFT);
    EXPECT_FALSE(settings.practice.section);
    screen->destroy();
    FMOD::setManualRendering(false);
}

} // namespace
