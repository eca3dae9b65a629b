/*
 * Builds small .osz archives with write_zip, imports them and compares the folders on disk with
 * what should be there. Two tests call import_osz directly: one for sets that go in, also over an
 * earlier copy, and one for archives that are refused while an earlier import has to survive. They
 * compare whole trees through `listing`, so a stray file fails them as surely as a missing one.
 * The last test starts the game itself with --import and judges it by its exit code, its output
 * and the unpacked beatmap.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "player_files/osz_import.h"
#include "support/file_text.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/zip_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Item = ZipItem;

// Names audio.wav as its audio, hence the entry of that name in the archives. The text never
// varies, so a newer copy of a set is told from an older one by what audio.wav holds.
const std::string beatmap = "osu file format v14\n\n[General]\nAudioFilename: audio.wav\n\n[Metadata]\n"
                            "Title:Shared\nArtist:Someone\n\n[HitObjects]\n256,192,1000,1,0\n";

// Paths are relative to `dir`, so they can be compared with literals wherever the scratch folder
// lies. They are sorted because a directory is walked in no set order, and a subfolder has a line
// of its own.
std::vector<std::string> listing(const fs::path& dir)
{
    std::vector<std::string> names;
    // Walking a folder that does not exist would throw; here it counts as empty.
    if (!fs::exists(dir)) {
        return names;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class OszImportTest : public testing::Test {
protected:
    // Must stay above the two paths: members are initialised in the order they are declared, and
    // both are built from scratch.path().
    ScratchDir scratch;
    const fs::path songs = scratch.path() / "data" / "songs";
    // The parent of the songs folder, so that a listing also shows what escapes from it. From
    // songs/set, "../../escaped.txt" would land at data/escaped.txt, which a listing of `songs`
    // alone would miss.
    const fs::path outside = scratch.path() / "data";
};

TEST_F(OszImportTest, ASetIsUnpackedIntoAFolderOfItsOwnWithoutTheJunk)
{
    // Two difficulties, the audio, a picture in a subfolder; macOS's and others' leftovers beside them; a
    // name in the old code page (0x82 is é there, and 0x01 a smiling face rather than a control character).
    const fs::path archive = scratch.path() / "123 Someone - Shared.osz";
    write_zip(archive, {{"Someone - Shared [Easy].osu", beatmap},
                        {"Someone - Shared [Hard].osu", beatmap},
                        {"audio.wav", "RIFF...."},
                        {"sb/bg.jpg", "jpeg"},
                        {"__MACOSX/._audio.wav", "junk"},
                        {"._audio.wav", "junk"},
                        {".DS_Store", "junk"},
                        {"caf\x82.png", "picture", ZipItem::Kind::legacy_name},
                        {"x\x01.png", "picture", ZipItem::Kind::legacy_name},
                        {"empty-folder/", ""}});
    const ImportResult result = import_osz(archive, songs);
    ASSERT_TRUE(result.imported) << result.reason;
    // The folder is named after the archive without its extension, not after the title and artist
    // in the beatmap.
    EXPECT_EQ(result.set_folder, songs / "123 Someone - Shared");
    // This is the whole tree: it also shows that the junk was dropped, that "empty-folder/" made
    // no folder and that nothing temporary stays behind.
    EXPECT_EQ(listing(songs), (std::vector<std::string>{
                                  "123 Someone - Shared", "123 Someone - Shared/Someone - Shared [Easy].osu",
                                  "123 Someone - Shared/Someone - Shared [Hard].osu", "123 Someone - Shared/audio.wav",
                                  "123 Someone - Shared/café.png", "123 Someone - Shared/sb",
                                  "123 Someone - Shared/sb/bg.jpg", "123 Someone - Shared/x☺.png"}));
    EXPECT_EQ(file_text(result.set_folder / "sb" / "bg.jpg"), "jpeg");

    // Imported again from a newer archive of the same name: replaced, not doubled, nothing left over.
    write_zip(archive, {{"Someone - Shared [Insane].osu", beatmap}, {"audio.wav", "newer"}});
    // The same archive name leads to the same folder, whose old beatmaps and picture must go, not
    // mix with the new files.
    ASSERT_TRUE(import_osz(archive, songs).imported);
    EXPECT_EQ(listing(songs),
              (std::vector<std::string>{"123 Someone - Shared", "123 Someone - Shared/Someone - Shared [Insane].osu",
                                        "123 Someone - Shared/audio.wav"}));
    EXPECT_EQ(file_text(songs / "123 Someone - Shared" / "audio.wav"), "newer");

    // Sets whose audio is missing or empty are kept: song select says why they cannot be played.
    const fs::path silent = scratch.path() / "silent.osz";
    write_zip(silent, {{"map.osu", beatmap}, {"audio.wav", ""}});
    ASSERT_TRUE(import_osz(silent, songs).imported);
    // file_size throws when the file is missing, so the empty audio file must really have been
    // written.
    EXPECT_EQ(fs::file_size(songs / "silent" / "audio.wav"), 0u);
}

TEST_F(OszImportTest, HostileOrBrokenArchivesAreRefusedAndLeaveNothingBehind)
{
    // An earlier import of the same set, which a refused archive must leave as it was.
    const fs::path good = scratch.path() / "set.osz";
    write_zip(good, {{"map.osu", beatmap}, {"audio.wav", "audio"}});
    ASSERT_TRUE(import_osz(good, songs).imported);
    // Taken after the good import, so the comparisons below expect that set to be there and
    // nothing else.
    const std::vector<std::string> before = listing(outside);

    const std::string zeros(40u << 20, '\0');
    struct Case {
        const char* what;
        std::vector<Item> items;
        const char* reason;
    };
    // Apart from the two rows about having no beatmap, each archive holds a good map.osu, so the
    // refusal must come from the entry beside it. In "only junk" the sole .osu lies under __MACOSX
    // and does not count as one.
    const std::vector<Case> cases = {
        {"a path climbing out", {{"map.osu", beatmap}, {"../../escaped.txt", "x"}}, "climbs out"},
        {"a path climbing out inside a folder", {{"map.osu", beatmap}, {"sb/../../escaped.txt", "x"}}, "climbs out"},
        {"a backslash path climbing out", {{"map.osu", beatmap}, {"..\\escaped.txt", "x"}}, "climbs out"},
        {"an absolute path", {{"map.osu", beatmap}, {"/tmp/zyndra-escaped.txt", "x"}}, "absolute"},
        {"a drive path", {{"map.osu", beatmap}, {"C:/escaped.txt", "x"}}, "absolute"},
        {"a link", {{"map.osu", beatmap}, {"audio.wav", "/etc/passwd", ZipItem::Kind::link}}, "link"},
        {"a bomb", {{"map.osu", beatmap}, {"audio.wav", zeros}}, "bomb"},
        {"no beatmap", {{"audio.wav", "audio"}, {"readme.txt", "hello"}}, "no beatmap"},
        {"only junk", {{"__MACOSX/._map.osu", beatmap}}, "no beatmap"},
    };
    for (const Case& c : cases) {
        // Written over the good archive's own path: the import then aims at the existing "set"
        // folder, which is where a late refusal could do damage.
        write_zip(good, c.items);
        const ImportResult result = import_osz(good, songs);
        EXPECT_FALSE(result.imported) << c.what;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << c.what << ": " << result.reason;
        EXPECT_EQ(listing(outside), before) << c.what;
        // The listing compares names only; an audio.wav overwritten in place would show only in
        // its contents.
        EXPECT_EQ(file_text(songs / "set" / "audio.wav"), "audio") << c.what;
    }
    // An absolute path leads outside the scratch folder, where no listing looks.
    EXPECT_FALSE(fs::exists("/tmp/zyndra-escaped.txt"));

    // Not a zip at all, or no file.
    std::ofstream(scratch.path() / "text.osz") << "just some text";
    EXPECT_NE(import_osz(scratch.path() / "text.osz", songs).reason.find("as a zip archive"), std::string::npos);
    EXPECT_NE(import_osz(scratch.path() / "missing.osz", songs).reason.find("as a zip archive"), std::string::npos);

    // Limits on the whole: more files or more bytes than allowed.
    write_zip(good, {{"map.osu", beatmap}, {"a.wav", std::string(3000, 'a')}, {"b.wav", std::string(3000, 'b')}});
    // Each audio file is 3000 bytes and fits in 5000 alone; together they make 6000, so only a
    // running total can refuse them.
    EXPECT_NE(import_osz(good, songs, {.most_bytes_in_all = 5000}).reason.find("in all"), std::string::npos);
    // Three entries against a limit of two.
    EXPECT_NE(import_osz(good, songs, {.most_files = 2}).reason.find("too many"), std::string::npos);
    EXPECT_EQ(listing(outside), before);
}

TEST(ImportCommandTest, ImportsEachArchiveWithoutAWindowAndFailsWhenOneIsRefused)
{
    ScratchDir scratch;
    const fs::path good = scratch.path() / "good set.osz";
    write_zip(good, {{"map.osu", beatmap}, {"audio.wav", "audio"}});
    const fs::path bad = scratch.path() / "bad.osz";
    std::ofstream(bad) << "not a zip";
    // No display: the import needs none.
    GameProcess game({"--import", good.string(), bad.string()}, {"DISPLAY"}, scratch.path().string(),
                     {"XDG_DATA_HOME=" + (scratch.path() / "data").string()});
    // One refused archive is enough for exit code 1, even though the other was imported.
    EXPECT_EQ(game.wait_exit(30s), 1);
    EXPECT_NE(game.out().find("Imported " + good.string() + " into " +
                              (scratch.path() / "data" / "zyndra" / "songs" / "good set").string()),
              std::string::npos)
        << game.out();
    EXPECT_NE(game.out().find("Not imported: " + bad.string() + ": cannot be read as a zip archive"), std::string::npos)
        << game.out();
    // The refusal of the second archive does not undo the first.
    EXPECT_TRUE(fs::exists(scratch.path() / "data" / "zyndra" / "songs" / "good set" / "map.osu"));

    GameProcess only_good({"--import", good.string()}, {"DISPLAY"}, scratch.path().string(),
                          {"XDG_DATA_HOME=" + (scratch.path() / "data").string()});
    // The set is already there from the first run; importing it over itself still counts as
    // success.
    EXPECT_EQ(only_good.wait_exit(30s), 0) << only_good.out() << only_good.err();
}

} // namespace
