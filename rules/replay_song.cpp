/*
 * Finds the song a replay belongs to by comparing map contents through their MD5, among the
 * built-in songs first and then in the library, as far as the replay's source allows. Titles never
 * select a song: they are compared only to explain a failed search. The result holds either a song
 * or the reason there is none.
 */
#include "rules/replay_song.h"

#include "rules/library_song.h"

std::string map_title_of(const Song& song)
{
    return song.difficulty.empty() ? song.title : song.title + " [" + song.difficulty + "]";
}

ReplaySong replay_song(const Replay& replay, std::span<const Song> built_ins, PlayerLibrary* library)
{
    // A replay that says where its map was played from is played by that kind's rules, whatever copies of
    // the map are elsewhere; one that does not has it looked for among the built-in songs first.
    const bool built_in_allowed = replay.map_source != MapSource::library;
    const bool library_allowed = replay.map_source != MapSource::built_in;
    // Set when a map has the replay's title but other contents; it changes only the final message.
    bool renamed_map_seen = false;
    if (built_in_allowed) {
        for (const Song& song : built_ins) {
            const std::optional<std::string> md5 = beatmap_md5(song.beatmap_path());
            // An empty optional equals no string, so a song without an MD5 is passed over, though
            // its title is still compared below.
            if (md5 == replay.beatmap_md5) {
                return {song, {}};
            }
            renamed_map_seen = renamed_map_seen || map_title_of(song) == replay.map_title;
        }
    }
    if (library != nullptr && library_allowed) {
        if (const std::optional<size_t> entry = library->entry_with_md5(replay.beatmap_md5)) {
            // Tested only once the map is found, so an old replay whose map is absent gets one of
            // the messages at the end instead.
            if (replay.version < Replay::first_format_of_library_fights) {
                return {std::nullopt, "it was played against a library fight of an earlier version of the game, "
                                      "and cannot be played again"};
            }
            return {song_for(library->songs().entries[*entry]), {}};
        }
        for (const LibraryEntry& entry : library->songs().entries) {
            renamed_map_seen = renamed_map_seen || map_title_of(song_for(entry)) == replay.map_title;
        }
    }
    // A replay without a title is named by its map's MD5.
    const std::string map = "its map, " + (replay.map_title.empty() ? replay.beatmap_md5 : replay.map_title) + ",";
    if (renamed_map_seen) {
        return {std::nullopt, map + " has changed since it was played"};
    }
    return {std::nullopt, map + (replay.map_source == MapSource::built_in ? " is not one of the game's songs"
                                                                          : " is not in the library")};
}
