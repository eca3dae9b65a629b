/*
 * Checks the cleaning up of temporary files left by interrupted saves, and the file mode that
 * replace_file leaves behind. The cleanup tests plant a file under a chosen name and age, run the
 * cleaner on the folder and see whether the file survived. One cleaner takes a list of file names,
 * the other a name ending. The mode test writes the same file twice with a change of permissions
 * in between.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "player_files/atomic_file.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(InterruptedSavesTest, OnlyOurOwnSettledTemporaryFilesGo)
{
    ScratchDir scratch;
    const fs::path folder = scratch.path();
    struct Case {
        const char* name;
        // When set, the file is dated two hours back; otherwise it keeps the time of its writing a
        // moment ago.
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".best-scores.txt.saving-a1B2c3", true, true},
        {".settings.toml.saving-Q9w8E7", true, true},
        // The player's own copies: a name of six letters or digits after the file's is no temporary one.
        {"best-scores.txt.backup", true, false},
        {"settings.toml.backup", true, false},
        {"best-scores.txt.Xy12Zq", true, false},
        {".best-scores.txt.saving-a1B2c3", false, false}, // another game's save under way
        {".best-scores.txt.saving-toolong1", true, false},
        {".other.txt.saving-a1B2c3", true, false},
        {"best-scores.txt", true, false},
        {"best-scores.txt.damaged", true, false},
        {"best-scores.txt.damaged-2", true, false},
    };
    for (const Case& c : cases) {
        const fs::path file = folder / c.name;
        fs::remove(file);
        std::ofstream(file) << "x";
        if (c.old) {
            // Dating comes after the write, since writing sets the time to now.
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
        }
        remove_interrupted_saves(folder, {"best-scores.txt", "settings.toml"});
        EXPECT_EQ(!fs::exists(file), c.removed) << c.name << (c.old ? " (old)" : " (new)");
        fs::remove(file);
    }
    // In a folder of files each of its own name, the saves of any file of its kind.
    struct Kind {
        const char* name;
        bool removed;
    };
    // The name between the leading dot and ".saving-" must end in .zrp with something before it:
    // "..zrp" leaves nothing before the ending, and ".zrp" leaves just "zrp". The suffix "short"
    // has five characters where six are needed.
    for (const Kind k :
         {Kind{".2026-12-17 15-04-05 Night [Hard].zrp.saving-a1B2c3", true}, Kind{"..zrp.saving-a1B2c3", false},
          Kind{".notes.txt.saving-a1B2c3", false}, Kind{".x.zrp.saving-short", false},
          Kind{"2026-12-17 15-04-05 Night [Hard].zrp", false}, Kind{".zrp.saving-a1B2c3", false}}) {
        const fs::path file = folder / k.name;
        std::ofstream(file) << "x";
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(5));
        remove_interrupted_saves_ending(folder, ".zrp");
        EXPECT_EQ(!fs::exists(file), k.removed) << k.name;
        fs::remove(file);
    }
    // A link is never followed or removed.
    std::ofstream(folder / "target") << "x";
    fs::create_symlink(folder / "target", folder / ".best-scores.txt.saving-LINK00");
    // This call follows links, so it ages the target. A cleaner that judged the link by its target
    // would find it old enough to remove.
    fs::last_write_time(folder / "target", fs::file_time_type::clock::now() - std::chrono::minutes(5));
    remove_interrupted_saves(folder, {"best-scores.txt"});
    EXPECT_TRUE(fs::is_symlink(folder / ".best-scores.txt.saving-LINK00"));
    EXPECT_TRUE(fs::exists(folder / "target"));
}

TEST(ReplaceFileTest, ANewFileTakesTheUsualModeAndAnOldOneKeepsItsOwn)
{
    ScratchDir scratch;
    const fs::path file = scratch.path() / "kept.txt";
    ASSERT_TRUE(replace_file(file, "one"));
    // Reads the mode afresh at each call, masked to the nine permission bits.
    const auto mode = [&] { return fs::status(file).permissions() & fs::perms::all; };
    // The usual 0666 less the umask; mkstemp's 0600 was never the player's choice.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this is 0644.
    EXPECT_EQ(mode(), fs::perms(0666 & ~mask));
    // 0604 differs from both mkstemp's 0600 and the common 0644, so a kept mode cannot be mistaken
    // for either.
    fs::permissions(file, fs::perms(0604));
    ASSERT_TRUE(replace_file(file, "two"));
    EXPECT_EQ(mode(), fs::perms(0604));
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "two");
}

} // namespace
