/*
 * Ties the scanned song list, the scores database, the older best scores and the replay files
 * together behind map paths. A path is turned into the MD5 of the map's contents, cached by file
 * stamp, and the database is asked by that digest. When the database cannot be used, best scores
 * fall back to those held in memory, while play lists come back empty and offsets zero. Problems
 * go through report() to standard error and wait in `save_problem` until take_save_problem()
 * collects them. An empty place turns off the feature that needs it.
 */
#include "player_files/player_library.h"

#include <cstdio>
#include <sys/stat.h>

#include "player_files/atomic_file.h"
#include "player_files/import_folders.h"
#include "player_files/replay_file.h"
#include "player_files/songs_folder_lock.h"
#include "player_files/user_dirs.h"

namespace fs = std::filesystem;

PlayerLibrary::Places PlayerLibrary::default_places()
{
    Places places;
    if (const fs::path data = user_data_dir(); !data.empty()) {
        places.songs_dir = data / "songs";
        places.best_scores_file = data / "best-scores.txt";
        places.scores_file = data / "scores.db";
        places.replays_dir = data / "replays";
    }
    // The index is only given a place when there are songs to index.
    if (const fs::path cache = user_cache_dir(); !cache.empty() && !places.songs_dir.empty()) {
        places.index_file = cache / "songs.index";
    }
    return places;
}

PlayerLibrary::PlayerLibrary(Places where, Access how) : places(std::move(where)), access(how)
{
    // The cleared places do the refusing later on: with no replay folder keep_replay() gives none,
    // and with no scores file `scores` stays null. The index place stays, as the scan may still
    // read it.
    if (access == Access::reads_only) {
        // Neither scores nor replays are kept; the songs are read as they are.
        places.best_scores_file.clear();
        places.scores_file.clear();
        places.replays_dir.clear();
        rescan();
        return;
    }
    // What saves cut short by a crash left beside the index and the best scores goes first.
    for (const fs::path& file : {places.index_file, places.best_scores_file}) {
        if (!file.empty()) {
            remove_interrupted_saves(file.parent_path(), {file.filename().string()});
        }
    }
    if (!places.replays_dir.empty()) {
        remove_interrupted_saves_ending(places.replays_dir, replay_extension);
    }
    if (!places.songs_dir.empty()) {
        // An import under way elsewhere cleans up itself; only a free folder is cleaned up here.
        const SongsFolderLock lock(places.songs_dir, SongsFolderLock::Wait::not_at_all);
        if (lock.held()) {
            clean_up_interrupted_imports(places.songs_dir);
        }
    }
    // Scanned only after the clean-up, so that the list is made from folders already put right.
    rescan();
    if (!places.best_scores_file.empty()) {
        std::string complaint;
        // Loaded even if the database then opens well: best_score() turns to it whenever the
        // database stops being usable.
        best = BestScores::load(places.best_scores_file, &complaint);
        if (!complaint.empty()) {
            std::fprintf(stderr, "%s\n", complaint.c_str());
        }
    }
    if (!places.scores_file.empty()) {
        scores = std::make_unique<ScoresDatabase>(places.scores_file);
        if (scores->usable() && !places.best_scores_file.empty() && !places.songs_dir.empty()) {
            std::string error;
            if (!scores->import_best_scores(places.best_scores_file, places.songs_dir, &error)) {
                std::fprintf(stderr, "The best scores file could not be brought in: %s\n", error.c_str());
            }
        }
        if (std::optional<std::string> problem = scores->take_problem()) {
            report(*problem);
        }
    }
}

void PlayerLibrary::report(const std::string& problem)
{
    std::fprintf(stderr, "%s\n", problem.c_str());
    // On the screen a file in one of the game's folders goes by its name: the whole path would crowd out
    // the reason.
    save_problem = problem;
    // Each folder's path is cut out wherever it stands in the message: with scores in "/p",
    // "/p/scores.db" is shown as "scores.db". Only the latest problem is held, an earlier one not
    // yet taken being replaced.
    for (const fs::path& folder : {places.scores_file.parent_path(), places.replays_dir, places.songs_dir}) {
        const std::string prefix = folder.string() + "/";
        // An empty folder makes the prefix a bare "/", which would strip every slash from the
        // message.
        if (folder.empty()) {
            continue;
        }
        for (size_t at = save_problem.find(prefix); at != std::string::npos; at = save_problem.find(prefix, at)) {
            save_problem.erase(at, prefix.size());
        }
    }
}

std::optional<std::string> PlayerLibrary::md5_of(const fs::path& beatmap_path)
{
    // A map edited while the game runs has another size or time of change: it is read again.
    struct stat now {};
    if (::stat(beatmap_path.c_str(), &now) != 0) {
        // The digest is forgotten with the file, so a map that comes back is read afresh.
        md5_by_path.erase(beatmap_path.string());
        return std::nullopt;
    }
    // The stamp is taken before the contents are read: a change in between shows as another stamp
    // on the next call, which reads again.
    const FileStamp stamp{static_cast<uintmax_t>(now.st_size), now.st_mtim.tv_sec, now.st_mtim.tv_nsec};
    KnownDigest& known = md5_by_path[beatmap_path.string()];
    // A path seen for the first time has no digest yet, and one whose reading failed has none
    // either, so both are read here even if the stamp matches.
    if (!known.md5 || known.stamp != stamp) {
        known = {stamp, beatmap_md5(beatmap_path)};
    }
    return known.md5;
}

// Replaces the whole list, so entry indexes taken earlier no longer hold and what
// mark_unplayable() noted is gone. Whoever keeps an index should compare generation() first.
void PlayerLibrary::rescan()
{
    library = places.songs_dir.empty()
                  ? SongLibrary{}
                  : SongLibrary::scan({places.songs_dir}, places.index_file,
                                      access == Access::reads_only ? SongLibrary::IndexUse::read_only
                                                                   : SongLibrary::IndexUse::read_and_update);
    // A map may have been replaced under its name with its size and time kept.
    md5_by_path.clear();
    ++changes;
}

ImportResult PlayerLibrary::import_archive(const fs::path& archive)
{
    if (access == Access::reads_only) {
        ImportResult refused;
        refused.reason = "the library is only being read";
        return refused;
    }
    if (places.songs_dir.empty()) {
        ImportResult refused;
        refused.reason = "there is no songs folder (neither XDG_DATA_HOME nor HOME is an absolute path)";
        return refused;
    }
    ImportResult result = import_osz(archive, places.songs_dir);
    // A refused archive leaves the list, its indexes and generation() as they were.
    if (result.imported) {
        rescan();
    }
    return result;
}

// Asks whether the scores are usable before the map is read, sparing a digest nobody could use. A
// key in hand also means `scores` is not null, which the callers rely on.
std::optional<std::string> PlayerLibrary::scores_key(const fs::path& beatmap_path)
{
    if (scores == nullptr || !scores->usable()) {
        return std::nullopt;
    }
    return md5_of(beatmap_path);
}

// The two sources use different keys: the one in memory goes by key_for() of the path, the
// database by the contents. With the database in use, an edited map is therefore looked up under a
// new digest.
std::optional<int64_t> PlayerLibrary::best_score(const fs::path& beatmap_path)
{
    if (scores == nullptr || !scores->usable()) {
        return best.best(BestScores::key_for(beatmap_path));
    }
    const std::optional<std::string> md5 = md5_of(beatmap_path);
    return md5 ? scores->best_score(*md5) : std::nullopt;
}

// Won and lost plays enter the best scores in memory before anything can fail, so best_score() has
// them if the database is unusable. Plays left or quit go to the database only. The play is taken
// by value because its MD5 is filled in here.
bool PlayerLibrary::record_play(const fs::path& beatmap_path, PlayRow play)
{
    if (fight_ended(play.result)) {
        best.record(BestScores::key_for(beatmap_path), play.score);
    }
    if (scores == nullptr || !scores->usable()) {
        return false; // why was said when the scores were opened
    }
    const std::optional<std::string> md5 = md5_of(beatmap_path);
    if (!md5) {
        report("The play could not be kept: " + beatmap_path.string() + " cannot be read");
        return false;
    }
    play.beatmap_md5 = *md5;
    std::string error;
    if (!scores->record(play, &error)) {
        report("The play could not be kept: " + error);
        return false;
    }
    // A play waiting for another program to let go of the file is said too.
    if (std::optional<std::string> problem = scores->take_problem()) {
        report(*problem);
    }
    return true;
}

void PlayerLibrary::finish_scores()
{
    if (scores != nullptr) {
        scores->finish();
    }
}

// Taking empties the message, so a second call gives an empty string unless something new went
// wrong. A problem the database reports now takes the place of one already waiting, which standard
// error has had.
std::string PlayerLibrary::take_save_problem()
{
    // What the scores found since (damage set aside, plays written late or not at all) is said here.
    if (scores != nullptr) {
        if (std::optional<std::string> problem = scores->take_problem()) {
            report(*problem);
        }
    }
    return std::exchange(save_problem, {});
}

std::vector<PlayRow> PlayerLibrary::best_plays(const fs::path& beatmap_path, size_t count)
{
    const std::optional<std::string> md5 = scores_key(beatmap_path);
    return md5 ? scores->best_plays(*md5, count) : std::vector<PlayRow>{};
}

std::vector<PlayRow> PlayerLibrary::unfinished_plays(const fs::path& beatmap_path, size_t count)
{
    const std::optional<std::string> md5 = scores_key(beatmap_path);
    return md5 ? scores->unfinished_plays(*md5, count) : std::vector<PlayRow>{};
}

int32_t PlayerLibrary::map_offset(const fs::path& beatmap_path)
{
    const std::optional<std::string> md5 = scores_key(beatmap_path);
    return md5 ? scores->map_offset(*md5) : 0;
}

bool PlayerLibrary::set_map_offset(const fs::path& beatmap_path, int32_t ms)
{
    if (scores == nullptr || !scores->usable()) {
        return false;
    }
    const std::optional<std::string> md5 = md5_of(beatmap_path);
    std::string error;
    if (!md5 || !scores->set_map_offset(*md5, ms, &error)) {
        // Without a digest the database was never asked and `error` is empty, so the message
        // blames the unreadable map instead.
        report("The map's offset could not be kept: " + (md5 ? error : beatmap_path.string() + " cannot be read"));
        return false;
    }
    return true;
}

// An index past the end is ignored. The list keeps its order and generation() does not move, so
// indexes held elsewhere stay good.
void PlayerLibrary::mark_unplayable(size_t entry, std::string why)
{
    if (entry < library.entries.size()) {
        library.entries[entry].problem = std::move(why);
    }
}

std::optional<std::string> PlayerLibrary::keep_replay(const Replay& replay)
{
    // Having no replay folder is a choice, not a problem, so nothing is reported.
    if (places.replays_dir.empty()) {
        return std::nullopt;
    }
    // A second play of a map in the same second, here or in another game, gets a name of its own.
    std::string why;
    std::optional<std::string> name = write_new_replay_file(places.replays_dir, replay, &why);
    if (!name) {
        report("The replay could not be kept: " + why);
    }
    return name;
}

std::optional<fs::path> PlayerLibrary::replay_file(const std::string& name) const
{
    const fs::path file(name);
    // "a/b" is refused because its last part, "b", is not the whole name. "." and ".." equal their
    // own last part and need naming. Whether the file exists is not looked at.
    if (places.replays_dir.empty() || name.empty() || file.filename() != file || name == "." || name == "..") {
        return std::nullopt;
    }
    return places.replays_dir / file;
}

// Goes through the list in order and stops at the first match, so of two copies of a map the
// earlier entry is given. After a rescan the digests are gone, and each map up to the match is
// read again; later calls mostly just check stamps. A map that cannot be read has no digest and
// matches nothing.
std::optional<size_t> PlayerLibrary::entry_with_md5(const std::string& md5)
{
    for (size_t i = 0; i < library.entries.size(); ++i) {
        if (md5_of(library.entries[i].beatmap_path) == md5) {
            return i;
        }
    }
    return std::nullopt;
}
