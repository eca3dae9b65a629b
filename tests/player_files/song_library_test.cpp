/*
 * Builds small beatmap files in memory or on disk and checks what song select gets from them:
 * first the summary of a single map, then a scan over folders of song sets. A scan joins each
 * map's summary with a check of its audio file and keeps the summaries in an index file. The scan
 * tests lean on read_from_files, the number of maps that had to be opened because the index did
 * not cover them. They therefore run scans in a fixed sequence over one index, where each scan
 * starts from the index the one before it left or the test has altered.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beatmap/beatmap_summary.h"
#include "player_files/song_library.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The map contains traps for a careless reader: a video line before the background, a background
// name with a space, and an inherited timing point before the first real one. Objects start at
// 1000 ms and follow every 500 ms, so the count fixes the length, and a count of 0 gives a map
// with nothing to play.
std::string osu(const std::string& version, int objects, const std::string& extra = "")
{
    std::ostringstream text;
    text << "osu file format v14\r\n\r\n[General]\r\nAudioFilename: audio.mp3\r\nPreviewTime: 5000\r\n\r\n"
         << "[Metadata]\r\nTitle:Shared Song\r\nArtist:Someone\r\nCreator:Mapper\r\nVersion:" << version << "\r\n\r\n"
         << "[Difficulty]\r\nHPDrainRate:4\r\nOverallDifficulty:6.5\r\nApproachRate:8\r\nCircleSize:3.2\r\n\r\n"
         << "[Events]\r\n//Background and Video events\r\nVideo,0,\"clip.avi\"\r\n0,0,\"bg picture.jpg\",0,0\r\n\r\n"
         << "[TimingPoints]\r\n-20,-100,4,2,0,50,0,0\r\n100,333.33333,4,2,0,50,1,0\r\n\r\n"
         << extra << "[HitObjects]\r\n";
    for (int i = 0; i < objects; ++i) {
        text << "256,192," << 1000 + i * 500 << ",1,0,0:0:0:0:\r\n";
    }
    return text.str();
}

TEST(BeatmapSummaryTest, ReadsWhatSongSelectShows)
{
    std::istringstream in(osu("Hard", 5));
    std::string why;
    const std::optional<BeatmapSummary> s = summarize_beatmap(in, &why);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->title, "Shared Song");
    EXPECT_EQ(s->artist, "Someone");
    EXPECT_EQ(s->creator, "Mapper");
    EXPECT_EQ(s->difficulty_name, "Hard");
    EXPECT_EQ(s->audio_file, "audio.mp3");
    EXPECT_EQ(s->background, "bg picture.jpg") << "the video line is not the background";
    EXPECT_EQ(s->object_count, 5);
    // Measured from the first object to the last: five objects run from 1000 to 1000 + 4 * 500 =
    // 3000, which is 2000 ms.
    EXPECT_EQ(s->length_ms, 2000);
    EXPECT_EQ(s->last_object_ms, 3000);
    // One beat lasts 333.33333 ms, and 60000 / 333.33333 is 180 beats a minute.
    EXPECT_NEAR(s->bpm, 180.0, 1e-3) << "from the first uninherited point, not the inherited one before it";
    EXPECT_EQ(s->preview_ms, 5000);
    EXPECT_FLOAT_EQ(s->overall_difficulty, 6.5f);
    EXPECT_FLOAT_EQ(s->circle_size, 3.2f);
    EXPECT_EQ(s->mode, 0) << "no Mode line: the standard mode";

    // A real map of another mode says so (its title and artist are read as any other's).
    std::ifstream mania(std::string(ZYNDRA_SHARED_BEATMAPS) + "/sample-beatmap-mania.osu", std::ios::binary);
    // If the sample cannot be opened these checks are passed over, and the test goes on with the
    // rest.
    if (mania) {
        const std::optional<BeatmapSummary> m = summarize_beatmap(mania, &why);
        ASSERT_TRUE(m) << why;
        EXPECT_EQ(m->mode, 3);
        EXPECT_EQ(beatmap_mode_name(m->mode), "mania");
    }
    EXPECT_EQ(beatmap_mode_name(1), "taiko");
    EXPECT_EQ(beatmap_mode_name(2), "catch");
    // A number without a known mode still gets a text that can be shown.
    EXPECT_EQ(beatmap_mode_name(9), "mode 9");

    struct Refused {
        std::string text;
        const char* why;
    };
    const Refused refused[] = {
        {"", "not a beatmap"},
        {"\x89PNG\r\n\x1a\n binary", "not a beatmap"},
        {osu("Empty", 0), "no hit objects"},
        {"osu file format v14\n[HitObjects]\nbroken line\n", "no hit objects"},
    };
    // The reason is matched by a part of it. The last case has the right first line and a
    // [HitObjects] section, but its only line does not read as an object, so it counts as empty.
    for (const Refused& r : refused) {
        std::istringstream bad(r.text);
        EXPECT_FALSE(summarize_beatmap(bad, &why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

// Each test gets a new fixture and with it empty folders and no index. The scratch folder is
// declared first because the paths below are built from it.
class SongLibraryTest : public testing::Test {
protected:
    // Creates the set's folder when needed and replaces a file of the same name, which is how a
    // later step edits a map.
    void add(const fs::path& set, const std::string& file, const std::string& text)
    {
        fs::create_directories(set);
        std::ofstream(set / file, std::ios::binary) << text;
    }

    ScratchDir scratch;
    const fs::path built_in = scratch.path() / "built-in";
    const fs::path mine = scratch.path() / "mine";
    // Nothing here creates the cache folder, so the first scan has to.
    const fs::path index = scratch.path() / "cache" / "songs.index";
};

// A map that cannot be played stays in the list with its reason, so the player can see what is
// wrong with it. Only files that are no beatmaps, and folders such as .import-123456, are left
// out.
TEST_F(SongLibraryTest, FindsEveryDifficultyGroupedBySetAndSaysWhyOneCannotPlay)
{
    add(built_in / "B set", "b.osu", osu("Only", 3));
    add(built_in / "B set", "audio.mp3", "mp3");
    add(mine / "A set", "insane.osu", osu("Insane", 9));
    add(mine / "A set", "easy.osu", osu("Easy", 2));
    add(mine / "A set", "audio.mp3", "mp3");
    add(mine / "A set", "notes.txt", "not a beatmap");
    add(mine / "C no audio", "c.osu", osu("Normal", 4));
    add(mine / "D empty audio", "d.osu", osu("Normal", 4));
    add(mine / "D empty audio", "audio.mp3", "");
    add(mine / "E broken", "e.osu", "random bytes");
    // A hostile map's audio name is quoted by its start.
    std::string long_audio_name = osu("Normal", 4);
    // The first audio.mp3 in the text is the one on the AudioFilename line, and 9 is its length.
    long_audio_name.replace(long_audio_name.find("audio.mp3"), 9, std::string(100'000, 'a') + ".mp3");
    add(mine / "F long audio name", "f.osu", long_audio_name);
    add(mine / ".import-123456", "half.osu", osu("Half", 1));

    // The roots are listed in the order given, so B set comes before A set, while inside a root
    // the sets come by name. A root that does not exist adds nothing and is no error.
    const SongLibrary library = SongLibrary::scan({built_in, mine, scratch.path() / "absent"}, index);
    std::vector<std::string> seen;
    for (const LibraryEntry& e : library.entries) {
        seen.push_back(e.set_folder.filename().string() + "/" + e.beatmap_path.filename().string() + ": " +
                       (e.playable() ? "playable" : e.problem));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "B set/b.osu: playable",
                        "A set/easy.osu: playable",
                        "A set/insane.osu: playable",
                        "C no audio/c.osu: the audio file audio.mp3 is missing",
                        "D empty audio/d.osu: the audio file audio.mp3 is empty",
                        "E broken/e.osu: the beatmap cannot be read: not a beatmap (no \"osu file format\" line)",
                        "F long audio name/f.osu: the audio file " + std::string(200, 'a') + "... is missing",
                    }));
    EXPECT_EQ(library.entries[2].summary.difficulty_name, "Insane");
    // The broken map counts as well, since it had to be opened to find that out. The half-imported
    // one does not: it was never read.
    EXPECT_EQ(library.read_from_files, 7u);
}

// The index may only save work and must not change a result. Each step alters the maps or the
// index and then counts how many of the five maps were opened again.
TEST_F(SongLibraryTest, ALaterScanReadsOnlyWhatChangedAndSurvivesADamagedIndex)
{
    for (int i = 0; i < 5; ++i) {
        std::string map = osu("Normal", 3 + i);
        if (i == 4) {
            // A mania map: the mode is kept in the index as well.
            map.insert(map.find("PreviewTime"), "Mode: 3\r\n");
        }
        // Set i holds 3 + i objects, so set 4 has 7, and each entry can be told apart by its
        // count.
        add(mine / ("set " + std::to_string(i)), "map.osu", map);
        add(mine / ("set " + std::to_string(i)), "audio.mp3", "mp3");
    }
    const SongLibrary cold = SongLibrary::scan({mine}, index);
    EXPECT_EQ(cold.read_from_files, 5u);
    ASSERT_TRUE(fs::exists(index));

    const SongLibrary warm = SongLibrary::scan({mine}, index);
    EXPECT_EQ(warm.read_from_files, 0u);
    ASSERT_EQ(warm.entries.size(), 5u);
    EXPECT_EQ(warm.entries[4].summary.object_count, 7);
    EXPECT_EQ(warm.entries[4].summary.background, "bg picture.jpg");
    // Compared for equality and not nearness: the tempo must come back from the index without
    // losing a digit.
    EXPECT_EQ(warm.entries[4].summary.bpm, cold.entries[4].summary.bpm) << "kept exactly";
    EXPECT_EQ(warm.entries[4].summary.mode, 3);
    EXPECT_EQ(warm.entries[3].summary.mode, 0);

    // One map edited (another size), one set's audio removed: one file read, the audio checked anew.
    add(mine / "set 2", "map.osu", osu("Normal", 12));
    // Removing the audio does not touch the map, so the summary still comes from the index, but
    // whether the map can be played has to be checked on each scan.
    fs::remove(mine / "set 3" / "audio.mp3");
    const SongLibrary changed = SongLibrary::scan({mine}, index);
    EXPECT_EQ(changed.read_from_files, 1u);
    EXPECT_EQ(changed.entries[2].summary.object_count, 12);
    EXPECT_FALSE(changed.entries[3].playable());

    // A damaged index: lines that do not read are read again from their files; garbage is the same as none.
    std::string text;
    {
        // Keeps the header and the first entry and adds two lines that do not read. One map of
        // five is then covered by the index, and the other four are opened.
        std::ifstream in(index, std::ios::binary);
        std::getline(in, text);
        std::string line;
        std::getline(in, line);
        text += "\n" + line + "\nset 9\tnot numbers\n\x01\x02\x03\n";
    }
    std::ofstream(index, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(SongLibrary::scan({mine}, index).read_from_files, 4u);
    EXPECT_EQ(SongLibrary::scan({mine}, index).read_from_files, 0u) << "rewritten whole";
    // Without a valid header no line is used, so all five maps are opened.
    std::ofstream(index, std::ios::binary | std::ios::trunc) << "\xff\xfe garbage";
    EXPECT_EQ(SongLibrary::scan({mine}, index).read_from_files, 5u);
    // An index of the layout before the mode was kept is read again whole, once.
    {
        std::ifstream in(index, std::ios::binary);
        std::string header, rest;
        std::getline(in, header);
        // The entries are taken into memory before the file is opened for writing, because that
        // empties it. They are put back unchanged, so the older header alone causes the new read.
        rest.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(header, "zyndra song index 2");
        std::ofstream(index, std::ios::binary | std::ios::trunc) << "zyndra song index 1\n" << rest;
    }
    EXPECT_EQ(SongLibrary::scan({mine}, index).read_from_files, 5u);
    EXPECT_EQ(SongLibrary::scan({mine}, index).read_from_files, 0u);

    // Nothing but the index is left in its folder.
    std::vector<std::string> cache;
    // An index is written whole several times above, and no helper file may remain from that.
    for (const auto& entry : fs::directory_iterator(index.parent_path())) {
        cache.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(cache, std::vector<std::string>{"songs.index"});
}

} // namespace
