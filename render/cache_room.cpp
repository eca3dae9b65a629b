/*
 * Measures the free space where a cache folder is or would be, and holds it against the least a
 * cache needs.
 */
#include "render/cache_room.h"

#include <sys/statvfs.h>

namespace fs = std::filesystem;

std::optional<uint64_t> free_room(const fs::path& folder)
{
    if (folder.empty()) {
        return std::nullopt;
    }
    fs::path existing = folder;
    std::error_code error;
    // With only /home/u there, /home/u/.cache/x climbs two steps; "/" has no relative part, so the
    // climb ends.
    while (!fs::exists(existing, error) && existing.has_relative_path()) {
        existing = existing.parent_path();
    }
    if (existing.empty()) {
        existing = "."; // a relative path that exists nowhere yet would be made in the working folder
    }
    struct statvfs room {};
    if (::statvfs(existing.c_str(), &room) != 0) {
        return std::nullopt;
    }
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize.
    return static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
}

bool has_room_for_caches(const fs::path& folder)
{
    const std::optional<uint64_t> room = free_room(folder);
    return !room || *room >= least_room_for_caches;
}
