#include "player_files/player_library.h"

#include <cstdio>

#include "player_files/atomic_file.h"
#include "player_files/import_folders.h"
#include "player_files/songs_folder_lock.h"
#include "player_files/user_dirs.h"

namespace fs = std::filesystem;

PlayerLibrary::Places PlayerLibrary::default_places()
{
    Places places;
    if (const fs::path data = user_data_dir(); !data.empty()) {
        places.songs_dir = data / "songs";
        places.best_scores_file = data / "best-scores.txt";
    }
    if (const fs::path cache = user_cache_dir(); !cache.empty() && !places.songs_dir.empty()) {
        places.index_file = cache / "songs.index";
    }
    return places;
}

PlayerLibrary::PlayerLibrary(Places where) : places(std::move(where))
{
    // What saves cut short by a crash left beside the index and the best scores goes first.
    for (const fs::path& file : {places.index_file, places.best_scores_file}) {
        if (!file.empty()) {
            remove_interrupted_saves(file.parent_path(), {file.filename().string()});
        }
    }
    if (!places.songs_dir.empty()) {
        // An import under way elsewhere cleans up itself; only a free folder is cleaned up here.
        const SongsFolderLock lock(places.songs_dir, SongsFolderLock::Wait::not_at_all);
        if (lock.held()) {
            clean_up_interrupted_imports(places.songs_dir);
        }
    }
    rescan();
    if (!places.best_scores_file.empty()) {
        std::string complaint;
        best = BestScores::load(places.best_scores_file, &complaint);
        if (!complaint.empty()) {
            std::fprintf(stderr, "%s\n", complaint.c_str());
        }
    }
}

void PlayerLibrary::rescan()
{
    library = places.songs_dir.empty() ? SongLibrary{} : SongLibrary::scan({places.songs_dir}, places.index_file);
    ++changes;
}

ImportResult PlayerLibrary::import_archive(const fs::path& archive)
{
    if (places.songs_dir.empty()) {
        ImportResult refused;
        refused.reason = "there is no songs folder (neither XDG_DATA_HOME nor HOME is an absolute path)";
        return refused;
    }
    ImportResult result = import_osz(archive, places.songs_dir);
    if (result.imported) {
        rescan();
    }
    return result;
}

std::optional<int64_t> PlayerLibrary::best_score(const LibraryEntry& entry) const
{
    return best.best(BestScores::key_for(entry.beatmap_path));
}

bool PlayerLibrary::record_score(const fs::path& beatmap_path, int64_t score)
{
    if (!best.record(BestScores::key_for(beatmap_path), score)) {
        return false;
    }
    if (!places.best_scores_file.empty()) {
        std::string error;
        std::string complaint;
        if (!best.save(places.best_scores_file, &error, &complaint)) {
            std::fprintf(stderr, "The best score could not be kept: %s\n", error.c_str());
            save_problem = "The best score could not be kept: " + error;
        }
        if (!complaint.empty()) {
            std::fprintf(stderr, "%s\n", complaint.c_str());
        }
    }
    return true;
}

void PlayerLibrary::mark_unplayable(size_t entry, std::string why)
{
    if (entry < library.entries.size()) {
        library.entries[entry].problem = std::move(why);
    }
}
