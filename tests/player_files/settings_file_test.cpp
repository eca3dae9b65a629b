/*
 * Writes options to a real file in a scratch folder, reads them back, and compares the outcome
 * with in-memory options and with the exact complaint lines a player would see. Damaged, oversized
 * and deeply nested files take the same path, so each one shows both what is kept and what is said
 * about it. Saves go through a merge of three states: the options as they were at start, the
 * options now, and whatever the file holds by then. Two smaller groups at the end check that key
 * names and key codes map onto each other, and that a run of taps yields a steady audio offset.
 * Each test has a scratch folder or objects of its own, so the tests do not depend on their order.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "game/offset_calibration.h"
#include "player_files/key_names.h"
#include "player_files/settings_file.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Nearly every value set here differs from its default, so an option that was not written, or not
// read, breaks the comparison of the whole struct.
TEST(SettingsFileTest, OptionsRoundTripAndAMissingFileIsTheDefaultsSilently)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "zyndra" / "settings.toml";
    std::vector<std::string> complaints;
    // Neither the file nor its zyndra folder exists yet. Reading must not complain about that, and
    // the later write has to create the folder, since nothing here does.
    EXPECT_EQ(read_settings(file, &complaints), PlayerOptions{});
    EXPECT_TRUE(complaints.empty());

    PlayerOptions changed;
    changed.master_volume = 80;
    changed.music_volume = 0;
    changed.effects_volume = 35;
    changed.audio_offset_ms = -185;
    // An action has two key slots, and 0 marks an empty second one. No GLFW key has the code 0, so
    // it cannot be mistaken for a key.
    changed.keys.of(KeyAction::left) = {GLFW_KEY_Q, GLFW_KEY_BACKSLASH};
    changed.keys.of(KeyAction::dash) = {GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_F5};
    changed.keys.of(KeyAction::leave) = {GLFW_KEY_H, 0};
    // Steering on S and F, its default keys taken by directions.
    changed.keys.of(KeyAction::steer_left) = {GLFW_KEY_S, 0};
    // The keys have to be free of duplicates as a whole: A and D go to up and down below, so
    // steering must have left them, or the file would read back with complaints.
    changed.keys.of(KeyAction::steer_right) = {GLFW_KEY_F, GLFW_KEY_G};
    changed.keys.of(KeyAction::up) = {GLFW_KEY_A, GLFW_KEY_UP};
    changed.keys.of(KeyAction::down) = {GLFW_KEY_D, GLFW_KEY_DOWN};
    changed.display.fullscreen = true;
    changed.display.vsync = false;
    changed.display.show_frame_time = true;
    changed.keys.of(KeyAction::quick_retry) = {GLFW_KEY_F1, GLFW_KEY_GRAVE_ACCENT};
    changed.judgement_marks = false;
    changed.hit_error_meter = true;
    std::string error;
    ASSERT_TRUE(write_settings(file, changed, &error)) << error;
    // An empty slot is not written: {S, 0} becomes a list of one name, while {F, G} becomes a list
    // of two.
    EXPECT_NE(settings_text(changed).find("steer_left = [\"S\"]\nsteer_right = [\"F\", \"G\"]\n"), std::string::npos)
        << settings_text(changed);
    EXPECT_EQ(read_settings(file, &complaints), changed) << settings_text(changed);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    // Written whole, through a temporary file that does not stay.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    // The defaults written are the defaults read.
    ASSERT_TRUE(write_settings(file, PlayerOptions{}, &error));
    EXPECT_EQ(read_settings(file), PlayerOptions{});
}

// A save compares the options now with those at start and puts only the differences into what the
// file holds by then. Writing the whole struct instead would undo the other game's save.
TEST(SettingsFileTest, TwoGamesSavingKeepEachOthersChanges)
{
    // Both games read the same file at start; each then saves only what it changed.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "settings.toml";
    PlayerOptions at_start;
    at_start.music_volume = 80;
    ASSERT_TRUE(write_settings(file, at_start));

    PlayerOptions first = at_start;
    first.master_volume = 50;
    first.keys.of(KeyAction::dash) = {GLFW_KEY_Q, 0};
    PlayerOptions second = at_start;
    second.audio_offset_ms = 120;
    second.display.vsync = false;
    second.hit_error_meter = true;
    ASSERT_TRUE(save_changed_settings(file, at_start, first));
    // The second game still has the old master volume in memory. As that equals its value at start
    // it counts as unchanged, and the 50 saved by the first game stays in the file.
    ASSERT_TRUE(save_changed_settings(file, at_start, second));
    PlayerOptions both = at_start;
    both.master_volume = 50;
    both.keys.of(KeyAction::dash) = {GLFW_KEY_Q, 0};
    both.audio_offset_ms = 120;
    both.display.vsync = false;
    both.hit_error_meter = true;
    EXPECT_EQ(read_settings(file), both);

    // Both bound one key to two actions: the later save's keys go whole, so no key does two things.
    PlayerOptions third = at_start;
    // In this copy the dash is still on its default, while the file has it on Q. Merging action by
    // action would leave Q on both the dash and the ultimate, so the keys are replaced as one
    // block.
    third.keys.of(KeyAction::ultimate) = {GLFW_KEY_Q, 0};
    ASSERT_TRUE(save_changed_settings(file, at_start, third));
    std::vector<std::string> complaints;
    const PlayerOptions read = read_settings(file, &complaints);
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    // The dash is back on its default here: the first game's binding is the price of a set of keys
    // without duplicates.
    EXPECT_EQ(read.keys, third.keys);
    EXPECT_EQ(read.audio_offset_ms, 120) << "the rest merged as before";

    // The file's own mode stays, and a link to it (a dotfiles folder) is written through.
    const fs::path dotfiles = scratch.path() / "dotfiles";
    fs::create_directories(dotfiles);
    // Moving the file away frees its old name for the link, which then points at the moved file.
    fs::rename(file, dotfiles / "settings.toml");
    fs::permissions(dotfiles / "settings.toml", fs::perms(0640));
    fs::create_symlink(dotfiles / "settings.toml", file);
    PlayerOptions fourth = read_settings(file);
    // The copy is taken before the edit, because the save needs the state before the change to
    // tell what changed.
    const PlayerOptions before_fourth = fourth;
    fourth.effects_volume = 15;
    ASSERT_TRUE(save_changed_settings(file, before_fourth, fourth));
    // Renaming a new file over the link would leave a plain file here and the dotfiles copy
    // untouched. is_symlink looks at the link itself, whereas status below follows it to the
    // target.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(read_settings(dotfiles / "settings.toml").effects_volume, 15);
    // The octal 0640 is read and write for the owner and read for the group. Comparing all
    // permission bits catches a mode that became wider as well as one that became narrower.
    EXPECT_EQ(fs::status(dotfiles / "settings.toml").permissions() & fs::perms::all, fs::perms(0640));
}

// Each case breaks one thing and checks two results: the options that come out, and a complaint
// starting with the file's path and the name of the bad entry. A wrong value costs only its own
// entry, but text that is not TOML costs the whole file.
TEST(SettingsFileTest, WhatIsWrongGetsItsDefaultAndALineNamingTheFileAndTheKey)
{
    ScratchDir scratch;
    struct Case {
        const char* what;
        std::string text;
        const char* key; // named in the complaint
        // A plain function pointer, so the lambdas in the table cannot capture anything and have
        // to work from the options alone.
        void (*expect)(const PlayerOptions&);
    };
    const auto defaults_only = [](const PlayerOptions& o) { EXPECT_EQ(o, PlayerOptions{}); };
    const Case cases[] = {
        {"not TOML", "[audio\nmaster_volume = = 3\n", "line 1", defaults_only},
        {"a number as text", "[audio]\nmaster_volume = \"loud\"\nmusic_volume = 40\n", "audio.master_volume",
         [](const PlayerOptions& o) {
             EXPECT_EQ(o.master_volume, 100);
             EXPECT_EQ(o.music_volume, 40) << "the rest is kept";
         }},
        {"out of range", "[audio]\noffset_ms = 301\neffects_volume = -1\n", "audio.offset_ms",
         [](const PlayerOptions& o) {
             // Both values in this file are out of range and each falls back by itself: 301 to 0
             // and -1 to 100. Neither is clamped to the nearest limit.
             EXPECT_EQ(o.audio_offset_ms, 0);
             EXPECT_EQ(o.effects_volume, 100);
         }},
        {"a fraction", "[audio]\nmusic_volume = 50.5\n", "audio.music_volume",
         [](const PlayerOptions& o) { EXPECT_EQ(o.music_volume, 100); }},
        {"a switch as a number", "[display]\nvsync = 0\nfullscreen = true\n", "display.vsync",
         [](const PlayerOptions& o) {
             // The number 0 is not taken as false: vsync returns to its default, true, while the
             // valid switch beside it is kept.
             EXPECT_TRUE(o.display.vsync);
             EXPECT_TRUE(o.display.fullscreen);
         }},
        {"an unknown key name", "[keys]\nleft = [\"Hyper\"]\nup = \"U\"\n", "keys.left",
         [](const PlayerOptions& o) {
             // One unknown name costs the action its whole list, but not the other actions. A bare
             // string is as good as a list of one, so up = "U" gives {U, 0}.
             EXPECT_EQ(o.keys.of(KeyAction::left), KeyBindings::defaults().of(KeyAction::left));
             EXPECT_EQ(o.keys.of(KeyAction::up), (std::array<int, 2>{GLFW_KEY_U, 0}));
         }},
        {"a key with a job of its own", "[keys]\ndash = \"Space\"\n", "keys.dash",
         [](const PlayerOptions& o) { EXPECT_EQ(o.keys, KeyBindings::defaults()); }},
        {"the quick retry on a key of the pause panel", "[keys]\nquick_retry = [\"F1\", \"Tab\"]\n", "keys.quick_retry",
         [](const PlayerOptions& o) { EXPECT_EQ(o.keys, KeyBindings::defaults()); }},
        {"a key bound twice", "[keys]\nultimate = \"K\"\n", "keys.ultimate",
         [](const PlayerOptions& o) { EXPECT_EQ(o.keys, KeyBindings::defaults()); }},
        {"three keys", "[keys]\nup = [\"U\", \"Y\", \"T\"]\n", "keys.up",
         [](const PlayerOptions& o) { EXPECT_EQ(o.keys, KeyBindings::defaults()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = scratch.path() / "settings.toml";
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before it is read. Opening it also empties what the previous case left.
        std::ofstream(file) << c.text;
        std::vector<std::string> complaints;
        const PlayerOptions read = read_settings(file, &complaints);
        c.expect(read);
        // An assertion, because the message of the next check calls front() when it fails, which
        // needs at least one line.
        ASSERT_FALSE(complaints.empty());
        const std::string named = file.string() + ": " + c.key;
        // A file may earn several complaints, as the out-of-range case does, so one matching line
        // is enough. rfind with position 0 tests whether the line starts with the expected text.
        EXPECT_TRUE(std::any_of(complaints.begin(), complaints.end(), [&](const std::string& line) {
            return line.rfind(named, 0) == 0;
        })) << complaints.front();
    }

    // A file that cannot be read (here a folder where it should be) gives the defaults and says so.
    const fs::path folder = scratch.path() / "folder.toml";
    fs::create_directory(folder);
    std::vector<std::string> complaints;
    EXPECT_EQ(read_settings(folder, &complaints), PlayerOptions{});
    // Only one line for the whole file, not one for each option that could not be read.
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_NE(complaints.front().find("cannot be read"), std::string::npos);

    // A folder that cannot be written (its place taken by a file) fails the save, and says why.
    const fs::path blocked = scratch.path() / "not-a-folder";
    std::ofstream(blocked) << "x";
    std::string error;
    // The parent in this path is a regular file, so no folder can be made there, and the save has
    // to report failure through its result and the error text.
    EXPECT_FALSE(write_settings(blocked / "settings.toml", PlayerOptions{}, &error));
    EXPECT_FALSE(error.empty());
}

// An action the file does not name takes its default key, which the player may have given to
// something else. The clash must cost one action only, and the file must not count as damaged for
// lacking newer entries.
TEST(SettingsFileTest, AFileFromBeforeTheQuickRetryAndTheJudgementSwitchesKeepsItsKeys)
{
    // A file as the game wrote it before there was a quick retry or a [play] table: every other action named.
    const std::string before = "[keys]\nleft = [\"Q\", \"Left\"]\nup = [\"I\", \"Up\"]\nright = [\"L\", \"Right\"]\n"
                               "down = [\"K\", \"Down\"]\nsteer_left = [\"A\"]\nsteer_right = [\"D\"]\n"
                               "ultimate = [\"E\"]\nleave = [\"H\"]\n";
    struct Case {
        const char* what;
        std::string dash;
        // Two slots as in the options, with 0 for the empty second one.
        std::array<int, 2> dash_read;
        std::array<int, 2> quick_retry_read;
        std::vector<std::string> complaints; // after the file's name
    };
    const Case cases[] = {
        {"the quick retry's key free", "[\"Left Shift\"]", {GLFW_KEY_LEFT_SHIFT, 0}, {GLFW_KEY_GRAVE_ACCENT, 0}, {}},
        // That one action falls back to its own default; the rest of the player's keys stay.
        {"the quick retry's key given to the dash",
         "[\"`\"]",
         {GLFW_KEY_LEFT_SHIFT, 0},
         {GLFW_KEY_GRAVE_ACCENT, 0},
         {"keys.dash: ` is bound to Quick retry already; using the default"}},
    };
    ScratchDir scratch;
    const fs::path file = scratch.path() / "settings.toml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text before ends inside the [keys] table, so the dash line lands there too. No
        // quick_retry line is written, which is the point of the test.
        std::ofstream(file) << before << "dash = " << c.dash << "\n";
        std::vector<std::string> complaints;
        const PlayerOptions read = read_settings(file, &complaints);
        EXPECT_EQ(read.keys.of(KeyAction::left), (std::array<int, 2>{GLFW_KEY_Q, GLFW_KEY_LEFT}));
        // In the second case the unnamed quick retry holds ` by default and the dash asks for the
        // same key. The dash gives way and becomes Left Shift, while left stays on the player's Q.
        EXPECT_EQ(read.keys.of(KeyAction::dash), c.dash_read);
        EXPECT_EQ(read.keys.of(KeyAction::quick_retry), c.quick_retry_read);
        // There is no [play] table in the file, so the two switches come out at their defaults:
        // marks on, meter off.
        EXPECT_TRUE(read.judgement_marks);
        EXPECT_FALSE(read.hit_error_meter);
        std::vector<std::string> expected;
        for (const std::string& line : c.complaints) {
            expected.push_back(file.string() + ": " + line);
        }
        EXPECT_EQ(complaints, expected);
    }
}

// The limit itself is still accepted and one byte more is refused. The refused file is valid and
// says 50, so a volume of 100 shows that nothing in it was used.
TEST(SettingsFileTest, AFileLargerThanTheLimitIsRefusedWithoutParsing)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "settings.toml";
    // The text ends in an open comment of 28 bytes in all, so padding it with more # characters
    // changes the size and not the meaning.
    const std::string settings = "[audio]\nmaster_volume = 50\n#";
    struct Case {
        size_t size;
        int master_volume;
        std::vector<std::string> complaints;
    };
    const Case cases[] = {
        {settings_file_limit, 50, {}},
        {settings_file_limit + 1,
         100,
         {file.string() + ": (the whole file): larger than 1048576 bytes; using the defaults"}},
    };
    for (const Case& c : cases) {
        // Valid TOML to its end: a comment fills it up.
        std::ofstream(file, std::ios::binary) << settings << std::string(c.size - settings.size(), '#');
        // Makes sure the case really sits on its side of the limit. The file is written in binary
        // mode so that no line ending changes the count.
        ASSERT_EQ(fs::file_size(file), c.size);
        std::vector<std::string> complaints;
        EXPECT_EQ(read_settings(file, &complaints).master_volume, c.master_volume) << c.size << " bytes";
        EXPECT_EQ(complaints, c.complaints) << c.size << " bytes";
    }
}

// The parser builds a table for each level of a key and takes them down again level by level: a file
// nested 200,000 deep ran it out of stack.
TEST(SettingsFileTest, AFileNestedDeeperThanARealOneIsRefusedWithoutParsing)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "settings.toml";
    const size_t deep = 200'000;
    const auto repeated = [](std::string_view part, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) {
            text += part;
        }
        return text;
    };
    // A valid volume ahead of the nesting: 50 in the result would mean that the start of the file
    // was used, 100 that it was refused whole.
    const std::string start = "[audio]\nmaster_volume = 50\n";
    const std::vector<std::string> refused{file.string() +
                                           ": (the whole file): nested deeper than 32 levels; using the defaults"};
    struct Case {
        const char* what;
        std::string text;
        int master_volume;
        std::vector<std::string> complaints;
    };
    // Depth adds up over a header and the keys below it: 17 names in the header and 17 in the key
    // are 34 levels, over the limit of 32 although neither is alone. In the last case the strings
    // hold escaped quotes, so a check that took such a quote for the end of the string would count
    // the brackets after it.
    const Case cases[] = {
        {"a dotted key", start + "a" + repeated(".a", deep) + " = 1\n", 100, refused},
        {"a table's header", start + "[a" + repeated(".a", deep) + "]\n", 100, refused},
        {"an array of tables' header", start + "[[a" + repeated(".a", deep) + "]]\n", 100, refused},
        {"inline tables", start + "x = " + repeated("{a=", deep) + "1" + repeated("}", deep) + "\n", 100, refused},
        {"arrays", start + "x = " + repeated("[", deep) + repeated("]", deep) + "\n", 100, refused},
        {"a dotted key under a header, each of half the limit",
         start + "[a" + repeated(".a", 16) + "]\na" + repeated(".a", 16) + " = 1\n", 100, refused},
        // Dots and brackets in comments and strings nest nothing, nor do a float's or a time's.
        {"dots and brackets in comments, strings and values",
         "[audio] # " + repeated("[{.", deep) + "\nmaster_volume = 50 # ]]\n[notes]\nx = \"" +
             repeated("[.\\\"", 1000) + "\"\ny = '''" + repeated("{.", 1000) +
             "'''\nz = [[1.5, 2.5], {a.b = 07:32:00.25}]\n",
         50,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.text;
        std::vector<std::string> complaints;
        EXPECT_EQ(read_settings(file, &complaints).master_volume, c.master_volume);
        EXPECT_EQ(complaints, c.complaints);
    }
}

// A file none of which could be read is the player's own work: a save of the options keeps it aside, and
// the player is told where.
TEST(SettingsFileTest, AFileThatCouldNotBeReadIsCopiedAsideBeforeASaveWritesANewOne)
{
    // The reason found while reading appears in the notice to the player, and the save that
    // follows has to preserve the damaged text before it puts a new file in its place.
    ScratchDir scratch;
    const fs::path file = scratch.path() / "settings.toml";
    const std::string keys = "[keys]\nleft = [\"J\", \"Left\"]\n";
    struct Case {
        const char* what;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"a syntax error", "[audio]\nmaster_volume = 40\nmusic_volume = 30 30\n" + keys, "line 3: "},
        {"nesting 200,000 deep",
         keys +
             [] {
                 std::string key = "a";
                 for (int i = 0; i < 200'000; ++i) {
                     key += ".a";
                 }
                 return key;
             }() +
             " = 1\n",
         "nested deeper than 32 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case expects its copy under the same name, so the one left by the previous case is
        // removed first.
        fs::remove(file.string() + ".damaged");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        const SettingsRead read = read_settings_file(file);
        EXPECT_EQ(read.options, PlayerOptions{});
        // The reason is compared by its start, since the parser's own wording may follow it.
        EXPECT_EQ(read.unreadable.rfind(c.why, 0), 0u) << read.unreadable;
        const std::string notice = unreadable_settings_notice(file, read.unreadable);
        EXPECT_EQ(notice.rfind("Your options in settings.toml could not be read (" + std::string(c.why), 0), 0u)
            << notice;

        // One option changed and saved: the player's file is copied aside first, whole.
        PlayerOptions changed = read.options;
        // The options read are the defaults, so the new file holds the defaults plus this one
        // change.
        changed.effects_volume = 15;
        std::string error;
        fs::path aside;
        ASSERT_TRUE(save_changed_settings(file, read.options, changed, &error, &aside)) << error;
        EXPECT_EQ(aside, file.string() + ".damaged");
        std::ifstream kept(aside, std::ios::binary);
        // Read in binary and compared in full: the copy has to match the player's file byte for
        // byte, including the part behind the error.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.text);
        EXPECT_EQ(kept_aside_settings_notice(file, aside),
                  "Your options in settings.toml could not be read: the file was copied to settings.toml.damaged "
                  "and the options saved anew");
        std::vector<std::string> complaints;
        EXPECT_EQ(read_settings(file, &complaints), changed);
        EXPECT_TRUE(complaints.empty());

        // The new file reads: the next save keeps no other copy.
        PlayerOptions again = changed;
        again.music_volume = 55;
        // Cleared so that an empty path after the save means that this save made no copy, and not
        // that the value is left over from the first.
        aside.clear();
        ASSERT_TRUE(save_changed_settings(file, changed, again, &error, &aside)) << error;
        EXPECT_TRUE(aside.empty());
        EXPECT_FALSE(fs::exists(file.string() + ".damaged-2"));
        EXPECT_EQ(read_settings(file), again);
    }
}

// A name from the file may be as long as the file allows, so a complaint shows its first 200
// characters and then an ellipsis.
TEST(SettingsFileTest, ComplaintsQuoteALongNameByItsStart)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "settings.toml";
    const std::string name(100'000, 'H');
    struct Case {
        std::string text;
        std::string complaint;
    };
    // For the parser's message the 200 characters count from the start of its description. The
    // words up to the opening quote take 70 of them, which leaves 130 for the name.
    const Case cases[] = {
        {"[keys]\nleft = \"" + name + "\"\n",
         file.string() + ": keys.left: \"" + name.substr(0, 200) + "...\" is no key the game knows; using the default"},
        // The parser's own description quotes the key it cannot take twice.
        {name + " = 1\n" + name + " = 2\n",
         file.string() + ": line 2: Error while parsing key-value pair: cannot redefine existing integer '" +
             name.substr(0, 200 - 70) + "...; using the defaults"},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << c.text;
        std::vector<std::string> complaints;
        read_settings(file, &complaints);
        EXPECT_EQ(complaints, std::vector<std::string>{c.complaint});
    }
}

// Goes through the codes from the space key to GLFW's last one. A code without a name must give an
// empty string, and a name must lead back to the very code it came from.
TEST(KeyNamesTest, EveryNamedKeyReadsBackAndOthersHaveNoName)
{
    int named = 0;
    for (int code = GLFW_KEY_SPACE; code <= GLFW_KEY_LAST; ++code) {
        const std::string name = key_name(code);
        if (!name.empty()) {
            ++named;
            EXPECT_EQ(key_code(name), code) << name;
        }
    }
    // Without this the loop would also pass if no key had a name at all.
    EXPECT_GT(named, 70);
    EXPECT_EQ(key_name(GLFW_KEY_LEFT_SHIFT), "Left Shift");
    EXPECT_EQ(key_code("F12"), GLFW_KEY_F12);
    // GLFW has a code for F13, but the game gives it no name, so a settings file cannot use it.
    EXPECT_FALSE(key_code("F13"));
    EXPECT_FALSE(key_code("j")) << "names are as the game writes them";
    EXPECT_EQ(key_name(GLFW_KEY_MENU), "");
}

// Taps are times in milliseconds against a beat of 500 ms, and the offset is where they fall
// relative to the nearest beat. The result must come from the taps that agree with each other,
// wherever in the beat they lie.
TEST(OffsetCalibrationTest, TapsAtAKnownOffsetGiveItBackDespiteStraysAndWrapAround)
{
    struct Case {
        double offset;
        int strays; // taps far off the others
    };
    for (const Case c : {Case{40.0, 0}, Case{-120.0, 2}, Case{230.0, 3}, Case{0.0, 1}}) {
        SCOPED_TRACE(c.offset);
        OffsetCalibration calibration(500.0);
        for (int i = 0; i < OffsetCalibration::taps_needed; ++i) {
            // A human's spread of a few ms either way around the offset.
            const double jitter = ((i * 7) % 9 - 4) * 2.5;
            // The first taps are the strays, 190 ms late. With an offset of 230 they land at 420,
            // which on a 500 ms beat is the same as 80 ms early.
            const double off = i < c.strays ? c.offset + 190.0 : c.offset + jitter;
            // An offset of -120 with a jitter of 2.5 puts tap 2 at 2000 - 117.5 = 1882.5, which is
            // 382.5 into its beat and must still be read as early. Starting two beats in keeps the
            // times positive.
            calibration.tap(500.0 * (i + 2) + off);
        }
        ASSERT_TRUE(calibration.offset_ms());
        // A plain mean would fail here: three strays of 190 ms among 16 taps shift it by about 36
        // ms.
        EXPECT_NEAR(*calibration.offset_ms(), c.offset, 5.0);
    }
    // Not before 16 taps; and taps all over the beat are no offset at all.
    OffsetCalibration scattered(500.0);
    // The taps fall at 0, 131, 262, 393, 24 and so on within the beat. Checking before each tap
    // shows that no offset is given early, and the check after the loop that a full count without
    // agreement gives none either.
    for (int i = 0; i < OffsetCalibration::taps_needed; ++i) {
        EXPECT_FALSE(scattered.offset_ms());
        scattered.tap(500.0 * i + (i * 131) % 500);
    }
    EXPECT_FALSE(scattered.offset_ms());
}

} // namespace
