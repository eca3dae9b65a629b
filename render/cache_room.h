#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

// Below this much free room no shader cache is written, ours or the driver's. Mesa's cache (22.3) maps its
// index file into memory and writes through the mapping: the file is 1,310,728 bytes (65,536 keys of 20
// bytes, plus 8), made sparse, and where the file system cannot back a page of it the process dies of
// SIGBUS at the first shader compile, where no error can be caught. Its entries are written by write()
// and fail cleanly; a start of the game writes about 30 KB of them (48 KiB on disk with the index's
// touched pages). 64 MiB is fifty times the whole index, leaves room for other programs filling the disk
// meanwhile, and still lets the cache work on a nearly full disk. (Mesa's own limit, 1 GiB by default, is
// a size it trims down to, not room it needs first.)
// Without the caches the shaders are only compiled each start, about 25 ms a program.
inline constexpr uint64_t least_room_for_caches = 64ull << 20;

// The room an ordinary user may still fill on the file system that holds `folder`, or would hold it once
// made (the nearest folder of its path that exists); nothing when that cannot be told.
std::optional<uint64_t> free_room(const std::filesystem::path& folder);

// Whether a cache may be written in `folder`: true when its room cannot be told, as nothing says it is
// short then.
bool has_room_for_caches(const std::filesystem::path& folder);
