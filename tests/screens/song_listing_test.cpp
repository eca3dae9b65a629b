/*
 * Checks what list_songs answers for a find text and an order: two lists of indices, one into the
 * built-in songs and one into the library's entries. The tests share two built-in songs and a
 * library of four entries made in memory, and run tables of cases against them. The expected
 * results are positions in those fixtures, so reordering or rewording a song there changes what
 * the tables must say.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beatmap/map_difficulty.h"
#include "screens/song_listing.h"

namespace {

using Indices = std::vector<size_t>;

Song song(std::string title, std::string artist)
{
    Song made;
    made.title = std::move(title);
    made.artist = std::move(artist);
    return made;
}

const Song songs[] = {song("Blend S", "Sound Lab"), song("Marble Soda", "Sound Lab")};

// Sets the summary fields the tests depend on: the texts for the find, and the object count,
// length and overall difficulty for the difficulty figure. The file name counts in a find only
// where the title is empty.
LibraryEntry entry(std::string file, std::string title, std::string artist, std::string creator, int32_t objects,
                   int32_t length_ms, float od)
{
    LibraryEntry e;
    e.beatmap_path = "/songs/set/" + file;
    e.summary.title = std::move(title);
    e.summary.artist = std::move(artist);
    e.summary.creator = std::move(creator);
    e.summary.object_count = objects;
    e.summary.length_ms = length_ms;
    e.summary.overall_difficulty = od;
    return e;
}

// In the library's name order. The first and the last are both shown as difficulty 1.0, the last a little
// easier (1.01 against 1.04).
SongLibrary library_of_four()
{
    SongLibrary library;
    // The hex escape stops before the t, which is no hex digit; a letter from a to f there would
    // be read as part of it.
    library.entries = {
        entry("a.osu", "Blue SKY", "Aoi", "Keeper", 4, 70000, 0.f),
        entry("b.osu", "Storm", "Rain", "AOI_fan", 600, 60000, 8.f),
        entry("c.osu", "Cafe", "\xC3\x89tienne", "Ruby", 120, 60000, 4.f),
        entry("Stem Name.osu", "", "", "", 2, 140000, 0.f),
    };
    return library;
}

TEST(SongListingTest, AFindListsTheSongsWithItInTheirTitleArtistOrCreatorInEitherCase)
{
    const SongLibrary library = library_of_four();
    struct Case {
        std::string find;
        Indices built_in;
        Indices entries;
    };
    // Entry 2 is missing for "s" although its file is c.osu, since a map with a title is not
    // searched by its file name.
    const Case cases[] = {
        {"", {0, 1}, {0, 1, 2, 3}},
        {"sky", {}, {0}},            // a title, in another case
        {"aoi", {}, {0, 1}},         // an artist, and a creator
        {"ruby", {}, {2}},           // a creator alone
        {"\xC3\x89TIENNE", {}, {2}}, // ASCII folded beside a character past it
        {"stem n", {}, {3}},         // no title in the map: its file's name
        {"s", {0, 1}, {0, 1, 3}},    // a built-in song's title or artist
        {"sound lab", {0, 1}, {}},
        {"marble", {1}, {}},
        {"sky rain", {}, {}}, // one field has to hold it all
        {"zzz", {}, {}},
    };
    for (const Case& c : cases) {
        const SongListing listing = list_songs(songs, &library, SongOrder::name, c.find);
        EXPECT_EQ(listing.built_in_songs, c.built_in) << '"' << c.find << '"';
        EXPECT_EQ(listing.library_entries, c.entries) << '"' << c.find << '"';
    }
    const SongListing without_library = list_songs(songs, nullptr, SongOrder::name, "blend");
    EXPECT_EQ(without_library.built_in_songs, Indices{0});
    EXPECT_TRUE(without_library.library_entries.empty());
}

TEST(SongListingTest, TheOrderByDifficultyGoesByTheFigureShownThenByName)
{
    const SongLibrary library = library_of_four();
    // The tie only means something if the raw figures differ: sorted by them, entry 3 would come
    // before entry 0, so the expected 0, 3 shows that the rounded figure decides.
    ASSERT_LT(map_difficulty(library.entries[3].summary), map_difficulty(library.entries[0].summary));
    struct Case {
        SongOrder order;
        std::string find;
        Indices entries;
    };
    const Case cases[] = {
        {SongOrder::name, "", {0, 1, 2, 3}},
        // 1.0 and 1.0 in name order, then 2.7, then 8.6.
        {SongOrder::difficulty, "", {0, 3, 2, 1}},
        {SongOrder::difficulty, "aoi", {0, 1}},
        {SongOrder::difficulty, "t", {3, 2, 1}},
    };
    for (const Case& c : cases) {
        const SongListing listing = list_songs(songs, &library, c.order, c.find);
        EXPECT_EQ(listing.library_entries, c.entries) << static_cast<int>(c.order) << " \"" << c.find << '"';
        EXPECT_EQ(listing.built_in_songs.size(), c.find.empty() ? 2u : 0u) << "the built-in songs keep their order";
    }
    // Tenths of the figure shown, by entry: 86 is 8.6. These pin the figures that the order cases
    // above rest on.
    const int shown[] = {10, 86, 27, 10};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(difficulty_tenths(library.entries[i].summary), shown[i]) << i;
    }
}

} // namespace
