// The real game against damaged files, a folder it may not write to, a full cache folder, odd leaderboards
// and a huge beatmap: each time it says what is wrong in its own words and goes on (or ends with its usual
// status), and never crashes, hangs or loses a saved line.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "player_files/replay_file.h"

#include "support/game_process.h"
#include "support/sample_replay.h"
#include "support/scratch_dir.h"
#include "support/small_tmpfs.h"
#include "support/x_display.h"

// Last, so that Xlib's macros reach none of the headers above.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path run_dir = ZYNDRA_RUN_DIR;
const std::string blend_s_map = "data/songs/BlendS/Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu";

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes in no format at all (NULs and 0xFF among them), the same on every run.
std::string random_bytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(byte(generator));
    }
    return bytes;
}

enum class Damage { cut_in_half, random_bytes, removed };

std::string damaged_copy(const std::string& file, Damage damage)
{
    if (damage == Damage::random_bytes) {
        return random_bytes(64 * 1024, 1);
    }
    const std::string bytes = read_file(run_dir / file);
    return bytes.substr(0, bytes.size() / 2);
}

// A working directory for the game whose data/ is a tree of links to the shipped files, so that one of
// them can be swapped for another file without touching the run directory.
class GameFolder {
public:
    GameFolder()
    {
        fs::create_directory_symlink(run_dir / "shaders", path() / "shaders");
        fs::create_directory(path() / "data");
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(run_dir / "data")) {
            const fs::path copy = path() / fs::relative(entry.path(), run_dir);
            if (entry.is_directory()) {
                fs::create_directory(copy);
            } else {
                fs::create_symlink(entry.path(), copy);
            }
        }
    }
    const fs::path& path() const { return scratch.path(); }
    // Puts these bytes where the game looks for the file (a path relative to the working directory).
    void replace(const std::string& file, const std::string& bytes)
    {
        remove(file);
        write_file(path() / file, bytes);
    }
    void remove(const std::string& file) { fs::remove(path() / file); }

private:
    ScratchDir scratch;
};

// Whether the window shows a picture yet (the first frames may be black).
bool drawn(const Screenshot& shot)
{
    return shot.count(0, 0, shot.width, shot.height, [](const Rgb& p) { return p[0] + p[1] + p[2] > 60; }) >
           shot.width * shot.height / 2;
}

// Whether the window shows light text over the middle of the screen (a level that cannot start says why
// there, in three lines).
bool shows_middle_text(const Screenshot& shot)
{
    return shot.count(0, 330, shot.width, 540, [](const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }) >
           200;
}

// The song boxes from the top: their index, and the window title while each is played.
struct Song {
    int box;
    const char* title;
};
constexpr Song blend_s{0, "Zyndra - Blend S - Zyndra Sound Lab"};
constexpr Song marble_soda{1, "Zyndra - Marble Soda - Zyndra Sound Lab"};
constexpr Song pokemon{2, "Zyndra - Pokemon Theme - Zyndra Sound Lab"};

class RobustnessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A window that is gone (the game ended) reads as an empty title instead of ending the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    // Waits for the game's window and its first drawn menu; 0 (and a failure) if no window shows. While
    // the test waits, the game's output is read on, so that a full pipe never holds the game up.
    Window start(ChildProcess& started)
    {
        game = &started;
        const auto window = x.wait_for_window("Zyndra", game->pid(), 20s);
        EXPECT_TRUE(window) << "no window; stdout: " << game->out() << "\nstderr: " << game->err();
        if (window) {
            x.move_pointer(*window, 800, 450); // off the buttons
            for (int i = 0; i < 100 && !drawn(x.capture(*window)); ++i) {
                std::this_thread::sleep_for(50ms);
            }
        }
        return window.value_or(0);
    }

    // Polls until the test answers true or the timeout passes; answers the test's last answer.
    template <typename Test> bool wait_until(Test test, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!test()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            game->out();
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    bool wait_for_title(Window window, const std::string& title, std::chrono::milliseconds timeout = 30s)
    {
        return wait_until([&] { return x.title(window) == title; }, timeout);
    }
    bool wait_for_error(const std::string& text, std::chrono::milliseconds timeout = 30s)
    {
        return wait_until([&] { return game->err().find(text) != std::string::npos; }, timeout);
    }

    void click(Window window, int at_x, int at_y)
    {
        x.move_pointer(window, at_x, at_y);
        x.click(1);
    }
    // A key pressed and released slowly enough to read as one press, not a held key's repeat.
    void press(const char* key)
    {
        x.tap_key(key);
        std::this_thread::sleep_for(40ms);
    }
    // From the main menu to the song select screen.
    bool open_song_select(Window window)
    {
        click(window, 200, 400);
        return wait_for_title(window, "Zyndra - Song Select");
    }
    // Clicks a song box and waits until the level has been set up (or the game has ended); answers the
    // window's title then (empty when the window is gone) and how long the setting up took.
    std::pair<std::string, std::chrono::milliseconds> open_song(Window window, const Song& song)
    {
        const auto clicked = std::chrono::steady_clock::now();
        click(window, 1584 - 384, 128 * song.box + 64);
        wait_until([&] { return x.title(window) != "Zyndra - Song Select"; }, 60s);
        return {x.title(window),
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked)};
    }
    // "Back" (or "Exit") at the bottom left: from song select or the leaderboard to the main menu, then
    // the window's close button; the game ends with status 0.
    void back_to_the_menu_and_close(Window window)
    {
        click(window, 200, 850);
        EXPECT_TRUE(wait_for_title(window, "Zyndra - Main Menu", 60s)) << x.title(window);
        x.close_window(window);
        EXPECT_EQ(game->wait_exit(20s), 0) << "stderr: " << game->err();
    }
    // "Play" through to the name entry (each song ended at once with H), then the name and Enter.
    void play_a_run(Window window, const std::vector<const char*>& name)
    {
        click(window, 200, 200);
        for (const Song& song : {blend_s, marble_soda, pokemon}) {
            ASSERT_TRUE(wait_for_title(window, song.title)) << "now " << x.title(window) << "\n" << game->err();
            press("h");
        }
        ASSERT_TRUE(wait_for_title(window, "Zyndra - ")) << x.title(window);
        for (const char* key : name) {
            press(key);
        }
        press("Return");
    }

    XDisplay x;
    ChildProcess* game = nullptr;
};

// A damaged file in place of a shipped one, where the game uses it, and what the game does about it.
enum class Outcome {
    goes_on,    // the screen works (a picture that failed shows nothing); the level plays
    refuses,    // the level says why it cannot start and SPACE goes back
    ends_with_1 // the game ends at once with status 1
};
struct BadFile {
    std::string file;
    Damage damage;
    std::optional<Song> song; // where the file is used: a song, or the main menu
    Outcome outcome;
    std::string out; // expected in standard output
    std::string err; // expected in standard error
};

std::string describe(const BadFile& c)
{
    const char* damage = c.damage == Damage::cut_in_half    ? " cut in half"
                         : c.damage == Damage::random_bytes ? " replaced by random bytes"
                                                            : " removed";
    return c.file + damage;
}

class BadFileTest : public RobustnessTest {
protected:
    void check(const BadFile& c)
    {
        SCOPED_TRACE(describe(c));
        GameFolder folder;
        if (c.damage == Damage::removed) {
            folder.remove(c.file);
        } else {
            folder.replace(c.file, damaged_copy(c.file, c.damage));
        }
        GameProcess started({}, {}, folder.path().string());
        game = &started;
        if (!c.song && c.outcome == Outcome::ends_with_1) {
            EXPECT_EQ(game->wait_exit(30s), 1) << "stderr: " << game->err();
            EXPECT_NE(game->out().find(c.out), std::string::npos) << game->out();
            return;
        }
        const Window window = start(started);
        ASSERT_NE(window, 0u);
        if (!c.song) {
            // The menu still works: a click on "Exit" ends the game.
            click(window, 200, 850);
            EXPECT_EQ(game->wait_exit(20s), 0) << "stderr: " << game->err();
            EXPECT_NE(game->out().find(c.out), std::string::npos) << game->out();
            EXPECT_NE(game->err().find(c.err), std::string::npos) << game->err();
            return;
        }

        ASSERT_TRUE(open_song_select(window)) << x.title(window);
        const std::string title = open_song(window, *c.song).first;
        switch (c.outcome) {
        case Outcome::ends_with_1:
            EXPECT_EQ(game->wait_exit(30s), 1) << "stderr: " << game->err();
            EXPECT_NE(game->out().find(c.out), std::string::npos) << game->out();
            return;
        case Outcome::refuses:
            EXPECT_NE(game->err().find("The level cannot start: " + c.err), std::string::npos) << game->err();
            EXPECT_TRUE(wait_until([&] { return shows_middle_text(x.capture(window)); }, 10s)) << "no reason shown";
            press("space");
            break;
        case Outcome::goes_on:
            EXPECT_EQ(title, c.song->title);
            EXPECT_EQ(game->err().find("The level cannot start"), std::string::npos) << game->err();
            press("h");
            ASSERT_TRUE(through_results_to_song_select(x, window)) << x.title(window) << "\n" << game->err();
            break;
        }
        ASSERT_TRUE(wait_for_title(window, "Zyndra - Song Select")) << x.title(window) << "\n" << game->err();
        back_to_the_menu_and_close(window);
        EXPECT_NE(game->out().find(c.out), std::string::npos) << game->out();
        EXPECT_NE(game->err().find(c.err), std::string::npos) << game->err();
    }
};

TEST_F(BadFileTest, PicturesAndFonts)
{
    const std::string menu_picture = "data/textures/mainmenu.png";
    const std::string level_picture = "data/textures/blends_background.png";
    const std::string menu_font = "data/fonts/Exo2-Light.ttf";
    const std::string level_font = "data/fonts/BigNoodleTooOblique.ttf";
    const BadFile cases[] = {
        {menu_picture, Damage::cut_in_half, {}, Outcome::goes_on, menu_picture + "\n", "Failed to load texture!"},
        {menu_picture, Damage::random_bytes, {}, Outcome::goes_on, menu_picture + "\n", "Failed to load texture!"},
        {level_picture, Damage::cut_in_half, blend_s, Outcome::goes_on, level_picture + "\n",
         "Failed to load texture!"},
        {level_picture, Damage::random_bytes, blend_s, Outcome::goes_on, level_picture + "\n",
         "Failed to load texture!"},
        // FreeType opens half a font file and draws every letter blank: the labels and the HUD are
        // missing, and nothing is said.
        {menu_font, Damage::cut_in_half, {}, Outcome::goes_on, "", ""},
        {menu_font,
         Damage::random_bytes,
         {},
         Outcome::ends_with_1,
         "ERROR::FREETYPE: Failed to load font:\nExo2-Light.ttf\n",
         ""},
        {level_font, Damage::cut_in_half, blend_s, Outcome::goes_on, "", ""},
        {level_font, Damage::random_bytes, blend_s, Outcome::ends_with_1,
         "ERROR::FREETYPE: Failed to load font:\nBigNoodleTooOblique.ttf\n", ""},
    };
    for (const BadFile& c : cases) {
        check(c);
    }
}

TEST_F(BadFileTest, SongsAndEffectSounds)
{
    const std::string song = "data/songs/BlendS/BlendS.wav";
    const std::string mp3 = "data/songs/PokemonTheme/00_poketv1open.mp3";
    const std::string aiff = "data/audio/13750_good_timing.aif";
    const std::string wav = "data/audio/134768_player_hit.wav";
    const std::string loaded = "FMOD loaded sounds and music";
    const std::string no_audio = "the audio could not be loaded (";
    // Half a sound file plays as far as it goes; libsndfile reads no format in random bytes (code 4:
    // FMOD_ERR_FORMAT).
    const BadFile cases[] = {
        {song, Damage::cut_in_half, blend_s, Outcome::goes_on, loaded, ""},
        {song, Damage::random_bytes, blend_s, Outcome::refuses,
         "FMOD error! (4) creating sound FMOD failure\nDID NOT LOAD FMOD\n", no_audio + song + " and data/audio/)"},
        {mp3, Damage::cut_in_half, pokemon, Outcome::goes_on, loaded, ""},
        {mp3, Damage::random_bytes, pokemon, Outcome::refuses,
         "FMOD error! (4) creating sound FMOD failure\nDID NOT LOAD FMOD\n", no_audio + mp3 + " and data/audio/)"},
        {aiff, Damage::cut_in_half, blend_s, Outcome::goes_on, loaded, ""},
        {aiff, Damage::random_bytes, blend_s, Outcome::refuses,
         "FMOD error! (4) creating sound_good_timing FMOD failure\nDID NOT LOAD FMOD\n",
         no_audio + song + " and data/audio/)"},
        {wav, Damage::cut_in_half, marble_soda, Outcome::goes_on, loaded, ""},
        {wav, Damage::random_bytes, marble_soda, Outcome::refuses,
         "FMOD error! (4) creating sound_player_hit FMOD failure\nDID NOT LOAD FMOD\n", no_audio},
    };
    for (const BadFile& c : cases) {
        check(c);
    }
}

TEST_F(BadFileTest, Beatmaps)
{
    const std::string marble_soda_map = "data/songs/704213 Zyndra Sound Lab - Marble Soda/"
                                        "Zyndra Sound Lab - Marble Soda (Zyndra Charts) [Normal].osu";
    const std::string pokemon_map =
        "data/songs/PokemonTheme/Zyndra Sound Lab - Pokemon Theme (Zyndra Charts) [Normal].osu";
    // Half a map ends inside a hit object's line (the reader names it: "line 95: missing field 3 in ..."
    // for Blend S); random bytes hold no section at all.
    const BadFile cases[] = {
        {blend_s_map, Damage::cut_in_half, blend_s, Outcome::refuses, "", blend_s_map + ": line "},
        {blend_s_map, Damage::random_bytes, blend_s, Outcome::refuses, "", blend_s_map + ": no hit objects"},
        {marble_soda_map, Damage::cut_in_half, marble_soda, Outcome::refuses, "", marble_soda_map + ": line "},
        {pokemon_map, Damage::random_bytes, pokemon, Outcome::refuses, "", pokemon_map + ": no hit objects"},
        {pokemon_map, Damage::removed, pokemon, Outcome::refuses, "", pokemon_map + ": the file cannot be opened"},
    };
    for (const BadFile& c : cases) {
        check(c);
    }
}

// The file after a full run is the file before, a line end if its last line had none, and the run's line.
void expect_one_line_appended(const std::string& before, const std::string& after)
{
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "an earlier byte changed";
    const std::string added = after.substr(before.size());
    const std::string line_end = before.empty() || before.back() == '\n' ? "" : "\n";
    EXPECT_TRUE(std::regex_match(added, std::regex(line_end + " BOB7\\|\\|[0-9]+\n"))) << "added: " << added;
}

class LeaderboardFileTest : public RobustnessTest {
protected:
    // A full run on top of this leaderboard.txt; the leaderboard then opens and "Back" leads to the menu.
    void run_on_top_of(const std::string& before)
    {
        ScratchDir folder;
        link_game_files(folder.path());
        const fs::path file = folder.path() / "leaderboard.txt";
        write_file(file, before);
        GameProcess started({}, {}, folder.path().string());
        const Window window = start(started);
        ASSERT_NE(window, 0u);
        play_a_run(window, {"b", "o", "b", "7"});
        ASSERT_TRUE(wait_until([&] { return fs::file_size(file) > before.size(); }, 30s)) << game->err();
        const auto saved = std::chrono::steady_clock::now();
        expect_one_line_appended(before, read_file(file));

        // The leaderboard is set up right after the line is saved; a click meanwhile waits for it.
        std::this_thread::sleep_for(300ms);
        back_to_the_menu_and_close(window);
        const auto board_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - saved).count();
        std::cout << "From the saved line through the leaderboard to the main menu: " << board_ms << " ms\n";
        RecordProperty("saved_line_to_menu_ms", static_cast<int>(board_ms));
        EXPECT_EQ(game->out().find("issues"), std::string::npos);
        expect_one_line_appended(before, read_file(file));
    }
};

TEST_F(LeaderboardFileTest, BinaryJunkOpensAndKeepsEveryByte)
{
    // NULs, 0xFF, long stretches without a line end, and no line end at the very end.
    std::string junk = " EARLY||5\n" + random_bytes(64 * 1024, 7);
    std::replace(junk.begin() + 20000, junk.begin() + 40000, '\n', '\xff');
    junk.back() = '\0';
    ASSERT_NE(junk.find('\0'), std::string::npos);
    run_on_top_of(junk);
}

TEST_F(LeaderboardFileTest, AHundredThousandLinesOpenAndKeepEveryByte)
{
    std::string lines;
    for (int i = 0; i < 100000; ++i) {
        lines += " P" + std::to_string(i) + "||" + std::to_string((i * 7919) % 1000000) + "\n";
    }
    run_on_top_of(lines);
}

// Gives the owner back the write permission on a folder, so that it can be removed.
struct WritableAgain {
    fs::path folder;
    ~WritableAgain()
    {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
};

TEST_F(RobustnessTest, AReadOnlyFolderStillPlaysAndTheFailedSaveIsReported)
{
    ScratchDir folder;
    const WritableAgain writable_again{folder.path()};
    link_game_files(folder.path());
    const fs::path file = folder.path() / "leaderboard.txt";
    const std::string before = " TOP||999999999\n LOW||1\n";
    write_file(file, before);

    // Only the owner (root) may write to the folder and the file; root writes anywhere, though, so the
    // game then runs as the unprivileged user "nobody", with a copy of the X server's key of its own.
    // Run by another user, the test takes the write permission away from that user instead.
    std::optional<ChildProcess> started;
    const std::string game_path = run_dir / "zyndra";
    if (geteuid() == 0) {
        std::vector<std::string> env;
        if (const char* key = std::getenv("XAUTHORITY")) {
            const fs::path copy = folder.path() / "xauthority";
            fs::copy_file(key, copy);
            ASSERT_EQ(chown(copy.c_str(), 65534, 65534), 0);
            env.push_back("XAUTHORITY=" + copy.string());
        }
        started.emplace("setpriv",
                        std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", game_path},
                        std::vector<std::string>{}, folder.path().string(), env);
    } else {
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::remove);
        started.emplace(game_path, std::vector<std::string>{}, std::vector<std::string>{}, folder.path().string());
    }
    const Window window = start(*started);
    ASSERT_NE(window, 0u) << started->err();
    play_a_run(window, {"b", "o", "b", "7"});
    EXPECT_TRUE(wait_for_error("The score could not be saved to leaderboard.txt: Permission denied\n")) << game->err();

    // The run goes on to the leaderboard, which still shows the earlier lines.
    std::this_thread::sleep_for(300ms);
    back_to_the_menu_and_close(window);
    EXPECT_EQ(game->out().find("issues"), std::string::npos);
    EXPECT_EQ(read_file(file), before);
}

TEST_F(RobustnessTest, AFullCacheFolderStillShowsTheMainMenu)
{
    // Mesa's shader cache would go there, and die of SIGBUS on the first compile.
    const SmallTmpfs cache(64 << 10);
    if (!cache.mounted()) {
        GTEST_SKIP() << cache.why_not();
    }
    cache.fill();
    ScratchDir home;
    GameProcess started(
        {}, {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"},
        run_dir.string(),
        {"XDG_CACHE_HOME=" + cache.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
         "XDG_CONFIG_HOME=" + (home.path() / "config").string()});
    // Killed by the driver's cache, the game would end at its first compile, just after its window shows.
    started.wait_exit(3s);
    ASSERT_FALSE(started.exited()) << "the game ended before its menu; stderr: " << started.err();
    const Window window = start(started);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(drawn(x.capture(window)));
    EXPECT_EQ(started.err().find("Only 0 KB free for caches in " + cache.path().string() +
                                 " (under 64 MB): the shader caches are off\n"),
              0u)
        << started.err();
    // The menu works: "Exit" ends the game. Nothing was written to the full folder.
    click(window, 200, 850);
    EXPECT_EQ(started.wait_exit(20s), 0) << "stderr: " << started.err();
    std::vector<std::string> in_cache;
    for (const auto& entry : fs::directory_iterator(cache.path())) {
        in_cache.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(in_cache, std::vector<std::string>{"filling"});
}

// FIFOs (and a link to one) where the player's files should be: opening one to read would wait for a
// writer, holding the start still with no window and no word. Each is said to be unreadable, and left.
TEST_F(RobustnessTest, FifosInPlaceOfThePlayersFilesHoldNothingUp)
{
    ScratchDir home;
    link_game_files(home.path());
    // The player's folders beside the game's own data/.
    const fs::path config = home.path() / "player-config" / "zyndra";
    const fs::path data = home.path() / "player-data" / "zyndra";
    const fs::path cache = home.path() / "player-cache" / "zyndra";
    for (const fs::path& folder : {config, data, cache}) {
        fs::create_directories(folder);
    }
    const fs::path fifos[] = {config / "settings.toml", data / "best-scores.txt", cache / "songs.index",
                              home.path() / "pipe"};
    for (const fs::path& fifo : fifos) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    }
    fs::create_symlink(home.path() / "pipe", home.path() / "leaderboard.txt");
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config.parent_path().string(),
                                          "XDG_DATA_HOME=" + data.parent_path().string(),
                                          "XDG_CACHE_HOME=" + cache.parent_path().string()};

    // --verify-replay builds the library before it looks for the replay's map: it ends, not finding it.
    const fs::path replay = home.path() / "play.zrp";
    ASSERT_TRUE(write_replay_file(replay, sample_replay({.steps = 600})));
    GameProcess verify({"--verify-replay", replay.string()}, {"DISPLAY"}, home.path().string(), env);
    EXPECT_EQ(verify.wait_exit(30s), 2) << verify.out() << verify.err();

    GameProcess started({}, {}, home.path().string(), env);
    const Window window = start(started);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_for_error((config / "settings.toml").string() +
                               ": (the whole file): cannot be read (not a regular file); using the defaults"))
        << started.err();
    // The leaderboard's screen reads its file too.
    click(window, 200, 600);
    EXPECT_TRUE(wait_for_error("leaderboard.txt cannot be read (not a regular file)")) << started.err();
    x.close_window(window);
    EXPECT_EQ(started.wait_exit(10s), 0) << started.err();
    for (const fs::path& fifo : fifos) {
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo) << fifo;
    }
}

TEST_F(RobustnessTest, SigtermEndsTheGame)
{
    GameProcess started;
    const Window window = start(started);
    ASSERT_NE(window, 0u);
    kill(started.pid(), SIGTERM);
    started.wait_exit(20s);
    EXPECT_TRUE(started.exited()) << "still running after SIGTERM";
}

TEST_F(RobustnessTest, AMillionCirclesLoadAndHLeavesTheSong)
{
    GameFolder folder;
    const std::string shipped = read_file(run_dir / blend_s_map);
    std::string huge = shipped.substr(0, shipped.find('\n', shipped.find("[HitObjects]")) + 1);
    // Ten circles a second from the four sides in turn.
    const char* const sides[] = {"0,192,", "256,0,", "512,192,", "256,384,"};
    for (int i = 0; i < 1000000; ++i) {
        huge += sides[i % 4] + std::to_string(2000 + i * 100) + ",1,0,0:0:0:0:\n";
    }

    GameProcess started({}, {}, folder.path().string());
    const Window window = start(started);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(open_song_select(window));
    // The shipped map first, for comparison; then the huge one in its place.
    const auto [shipped_title, shipped_time] = open_song(window, blend_s);
    ASSERT_EQ(shipped_title, blend_s.title);
    press("h");
    ASSERT_TRUE(through_results_to_song_select(x, window)) << x.title(window);
    folder.replace(blend_s_map, huge);
    const auto [huge_title, huge_time] = open_song(window, blend_s);
    EXPECT_EQ(huge_title, blend_s.title) << game->err();
    press("h");
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Results", 60s)) << x.title(window);
    ASSERT_TRUE(through_results_to_song_select(x, window)) << x.title(window);
    back_to_the_menu_and_close(window);
    std::cout << "Blend S set up with the shipped map in " << shipped_time.count() << " ms, with "
              << huge.size() / 1000000 << " MB and a million circles in " << huge_time.count() << " ms\n";
    RecordProperty("shipped_map_ms", static_cast<int>(shipped_time.count()));
    RecordProperty("million_circles_ms", static_cast<int>(huge_time.count()));
}

} // namespace
