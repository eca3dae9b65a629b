/*
 * Filters the built-in songs and the library by the find text, then sorts the library's part when
 * the order is by difficulty. The result holds indices, not songs, so it holds good only while the
 * song table and the library's entries stay as they were.
 */
#include "screens/song_listing.h"

#include <algorithm>
#include <cmath>

#include "beatmap/map_difficulty.h"

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes of UTF-8 past ASCII are compared as they are: none of them is an ASCII letter, so no character is
// found inside another.
bool contains_ignoring_case(std::string_view text, std::string_view part)
{
    const auto same = [](char a, char b) { return ascii_lower(a) == ascii_lower(b); };
    // An empty part is found at the start of any text that has characters, so an empty find lists
    // every song with a title. An empty text matches nothing.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

} // namespace

int difficulty_tenths(const BeatmapSummary& summary)
{
    // A difficulty of 6.37 becomes 63.7 and rounds to 64, and so does 6.41: the two count as equal
    // in the sort.
    return static_cast<int>(std::lround(map_difficulty(summary) * 10.f));
}

std::string title_of(const LibraryEntry& entry)
{
    return entry.summary.title.empty() ? entry.beatmap_path.stem().string() : entry.summary.title;
}

SongListing list_songs(std::span<const Song> songs, const SongLibrary* library, SongOrder order, std::string_view find)
{
    const auto has = [find](std::string_view field) { return contains_ignoring_case(field, find); };
    SongListing listing;
    for (size_t i = 0; i < songs.size(); ++i) {
        if (has(songs[i].title) || has(songs[i].artist)) {
            listing.built_in_songs.push_back(i);
        }
    }
    if (library == nullptr) {
        return listing;
    }
    for (size_t i = 0; i < library->entries.size(); ++i) {
        const LibraryEntry& entry = library->entries[i];
        if (has(title_of(entry)) || has(entry.summary.artist) || has(entry.summary.creator)) {
            listing.library_entries.push_back(i);
        }
    }
    if (order == SongOrder::difficulty) {
        // Stable: the entries of one figure keep the library's name order.
        std::vector<int> tenths(library->entries.size());
        // The figures are stored by entry index, not by place in the listing, because the sort
        // compares entry indices. Entries not listed stay 0 and are not compared.
        for (const size_t i : listing.library_entries) {
            tenths[i] = difficulty_tenths(library->entries[i].summary);
        }
        std::stable_sort(listing.library_entries.begin(), listing.library_entries.end(),
                         [&](size_t a, size_t b) { return tenths[a] < tenths[b]; });
    }
    return listing;
}
