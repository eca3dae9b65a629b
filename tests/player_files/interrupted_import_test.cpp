// An import killed at any moment leaves hidden folders in the songs folder; the next start or import puts
// them right: the set is listed again, as it was before or as it was imported, and no hidden folder stays.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player_files/import_folders.h"
#include "player_files/osz_import.h"
#include "player_files/player_library.h"
#include "player_files/songs_folder_lock.h"
#include "support/scratch_dir.h"
#include "support/zip_file.h"

namespace fs = std::filesystem;

namespace {

const std::string beatmap = "osu file format v14\n\n[General]\nAudioFilename: audio.wav\n\n[Metadata]\n"
                            "Title:Kept\nArtist:Someone\n\n[HitObjects]\n256,192,1000,1,0\n";

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set's folder as an import makes it; `which` tells copies apart.
void write_set(const fs::path& folder, const std::string& which)
{
    write_file(folder / "map.osu", beatmap);
    write_file(folder / "audio.wav", which);
}

// A start of the game with no index and no best scores.
PlayerLibrary::Places only_songs(const fs::path& songs)
{
    PlayerLibrary::Places places;
    places.songs_dir = songs;
    return places;
}

std::set<std::string> listed_sets(const SongLibrary& library)
{
    std::set<std::string> names;
    for (const LibraryEntry& entry : library.entries) {
        names.insert(entry.set_folder.filename().string());
    }
    return names;
}

std::vector<std::string> hidden_entries(const fs::path& songs)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(songs)) {
        if (entry.path().filename().string().starts_with(".")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

class InterruptedImportTest : public testing::Test {
protected:
    ScratchDir scratch;
    const fs::path songs = scratch.path() / "songs";
};

TEST_F(InterruptedImportTest, AfterAKillAtAnyMomentTheNextStartOrImportListsTheSetAndLeavesNoHiddenFolder)
{
    // Names that would not fit in a hidden folder's own name, or that a shell or a pattern would choke on.
    const std::vector<std::string> set_names = {
        "123 Sómeone - \"Odd\" [set] *?$(x) 'name' ~ -XXXXXX",
        std::string(255, 'n'),
    };
    struct Moment {
        const char* what;
        // Leaves the songs folder as an import of `name` killed at that moment would have.
        std::function<void(const fs::path& songs, const std::string& name)> leave;
        // What the set's folder holds afterwards: "old", "new", or "" when there is none.
        const char* set_afterwards;
    };
    const std::vector<Moment> moments = {
        {"unpacking a set not imported before",
         [](const fs::path& s, const std::string&) { write_file(s / ".import-a1B2c3" / "map.osu", "osu fi"); }, ""},
        {"unpacking over an earlier copy",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             write_file(s / ".import-a1B2c3" / "sb" / "bg.jpg", "jp");
         },
         "old"},
        {"making the folder for the earlier copy",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             write_set(s / ".import-a1B2c3", "new");
             fs::create_directory(s / ".replaced-Zz9Yy8");
         },
         "old"},
        {"writing the name of the set to be set aside",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             write_set(s / ".import-a1B2c3", "new");
             write_file(s / ".replaced-Zz9Yy8" / "name", name.substr(0, name.size() / 2));
         },
         "old"},
        {"after writing its name, before moving the earlier copy aside",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             write_set(s / ".import-a1B2c3", "new");
             std::string why;
             const std::optional<fs::path> aside = set_aside(s, name, why);
             ASSERT_TRUE(aside) << why;
             fs::rename(*aside / "set", s / name);
         },
         "old"},
        {"between moving the earlier copy aside and the new one in",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             write_set(s / ".import-a1B2c3", "new");
             std::string why;
             ASSERT_TRUE(set_aside(s, name, why)) << why;
         },
         "old"},
        {"right after moving the new one in",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             std::string why;
             ASSERT_TRUE(set_aside(s, name, why)) << why;
             write_set(s / name, "new");
         },
         "new"},
        {"removing the earlier copy",
         [](const fs::path& s, const std::string& name) {
             write_set(s / name, "old");
             std::string why;
             const std::optional<fs::path> aside = set_aside(s, name, why);
             ASSERT_TRUE(aside) << why;
             fs::remove(*aside / "set" / "map.osu");
             write_set(s / name, "new");
         },
         "new"},
    };
    enum class Next { start, import };
    for (const std::string& name : set_names) {
        for (const Moment& moment : moments) {
            for (const Next next : {Next::start, Next::import}) {
                SCOPED_TRACE(std::string(moment.what) + (next == Next::start ? ", then a start" : ", then an import") +
                             " (" + name.substr(0, 20) + ")");
                fs::remove_all(songs);
                write_set(songs / "Other set", "other");
                moment.leave(songs, name);

                std::set<std::string> listed;
                std::set<std::string> wanted = {"Other set"};
                if (next == Next::start) {
                    listed = listed_sets(PlayerLibrary(only_songs(songs)).songs());
                } else {
                    const fs::path archive = scratch.path() / "Another set.osz";
                    write_zip(archive, {{"map.osu", beatmap}, {"audio.wav", "another"}});
                    ASSERT_TRUE(import_osz(archive, songs).imported);
                    listed = listed_sets(SongLibrary::scan({songs}, {}));
                    wanted.insert("Another set");
                }
                if (*moment.set_afterwards != '\0') {
                    wanted.insert(name);
                }
                EXPECT_EQ(listed, wanted);
                if (*moment.set_afterwards != '\0') {
                    EXPECT_EQ(read_file(songs / name / "audio.wav"), moment.set_afterwards);
                    EXPECT_EQ(read_file(songs / name / "map.osu"), beatmap);
                }
                EXPECT_EQ(hidden_entries(songs), std::vector<std::string>{});
            }
        }
    }
}

TEST_F(InterruptedImportTest, OnlyOurOwnLeftoversDirectlyInTheSongsFolderAreTouched)
{
    const fs::path elsewhere = scratch.path() / "elsewhere";
    write_set(elsewhere / "set", "elsewhere");
    write_file(elsewhere / "name", "Lost\n");
    write_file(elsewhere / "lost name", "Lost\n");

    write_set(songs / "Set", "kept");
    // Not named as ours, or not a folder, or a link to one elsewhere, or deeper down.
    write_file(songs / ".import-abc" / "f", "x");
    write_file(songs / ".importer-ABCDEF" / "f", "x");
    write_file(songs / ".import-ABCDEF-more" / "f", "x");
    write_file(songs / ".config" / "f", "x");
    write_file(songs / ".import-FILE00", "a file");
    fs::create_directory_symlink(elsewhere, songs / ".import-LINK00");
    fs::create_directory_symlink(elsewhere, songs / ".replaced-LINK00");
    write_file(songs / "Set" / ".import-DEEP00" / "f", "x");
    // Named as ours but holding what we never put there, or a name we cannot trust.
    write_set(songs / ".replaced-EXTRA0" / "set", "extra");
    write_file(songs / ".replaced-EXTRA0" / "name", "Extra\n");
    write_file(songs / ".replaced-EXTRA0" / "notes.txt", "the player's");
    write_set(songs / ".replaced-LNAME0" / "set", "linked name");
    fs::create_symlink(elsewhere / "lost name", songs / ".replaced-LNAME0" / "name");
    write_set(songs / ".replaced-CLIMB0" / "set", "climbing");
    write_file(songs / ".replaced-CLIMB0" / "name", "../Climbed\n");
    // The set a link set aside would lead to is never gone through.
    fs::create_directory(songs / ".replaced-LSET00");
    fs::create_directory_symlink(elsewhere / "set", songs / ".replaced-LSET00" / "set");
    write_file(songs / ".replaced-LSET00" / "name", "Set\n");
    // An older game's copy set aside without its name: which set it was is lost, so it is kept.
    write_set(songs / ".replaced-OLDER0" / "set", "older");

    const std::vector<std::string> before = hidden_entries(songs);
    PlayerLibrary library(only_songs(songs));
    std::vector<std::string> after = hidden_entries(songs);
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = before;
    // Ours alone: it named a set that is there, and led nowhere outside.
    std::erase(expected, ".replaced-LSET00");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(listed_sets(library.songs()), std::set<std::string>{"Set"});
    EXPECT_EQ(read_file(songs / "Set" / "audio.wav"), "kept");
    EXPECT_TRUE(fs::exists(songs / "Set" / ".import-DEEP00" / "f"));
    EXPECT_EQ(read_file(elsewhere / "set" / "audio.wav"), "elsewhere");
    EXPECT_EQ(read_file(elsewhere / "name"), "Lost\n");
    EXPECT_EQ(read_file(songs / ".replaced-OLDER0" / "set" / "audio.wav"), "older");
}

TEST_F(InterruptedImportTest, AnImportUnderWayInAnotherProcessIsNoLeftover)
{
    write_set(songs / ".import-BUSY00", "being unpacked");
    {
        const SongsFolderLock importing(songs, SongsFolderLock::Wait::until_free);
        ASSERT_TRUE(importing.held());
        PlayerLibrary library(only_songs(songs));
        EXPECT_TRUE(fs::exists(songs / ".import-BUSY00" / "audio.wav"));
    }
    PlayerLibrary later(only_songs(songs));
    EXPECT_FALSE(fs::exists(songs / ".import-BUSY00"));
}

} // namespace
