#pragma once
#include <filesystem>

// One import at a time in a songs folder, across processes (the game and `zyndra --import` may share it):
// imports and the clean-up of their leftovers hold this, so the clean-up never takes another process's
// import under way for a leftover. A lock on the folder itself, which the system drops when its holder
// dies, killed or not.
class SongsFolderLock {
public:
    enum class Wait { until_free, not_at_all };
    SongsFolderLock(const std::filesystem::path& songs_dir, Wait wait);
    ~SongsFolderLock();
    SongsFolderLock(const SongsFolderLock&) = delete;
    SongsFolderLock& operator=(const SongsFolderLock&) = delete;

    // False when the folder is missing, cannot be opened, or (not waiting) another holds it.
    bool held() const { return folder_fd >= 0; }

private:
    int folder_fd = -1;
};
