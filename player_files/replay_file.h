#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player_files/replay.h"

// A replay file (.zrp): the 8 bytes "ZYNDRAR" and 0x1a (which stops a terminal's `type` from printing the
// rest), the format's version as 2 bytes little-endian, then the body (replay_body.h) packed as one zstd
// frame with its checksum. The header stays outside the frame so that a file of another format is told
// apart before anything is unpacked.
inline constexpr std::string_view replay_extension = ".zrp";

// Bounds on a replay file, checked before reading or unpacking more: a dense three-minute play packs to
// tens of kilobytes, so these leave hours of play room and no more.
struct ReplayFileLimits {
    static constexpr size_t most_file_bytes = 8 << 20;
    static constexpr size_t most_body_bytes = 64 << 20;
};

// The replay's file contents, in the current format. A replay with a fault (replay_problem) is written as
// well as the format can hold it and refused when read; empty only when zstd has no memory to pack it.
std::vector<uint8_t> encode_replay(const Replay& replay);

// The replay in a file's contents, or why not: "not a replay file", "cut short", "too large: ...",
// "a replay of a newer game (format N)", "a replay of format N, which this game cannot play",
// "damaged: ...".
ReplayRead decode_replay(std::span<const uint8_t> bytes);

// Writes the replay to `file` whole or not at all (atomic_file.h), its folder made when missing. A title or a
// player's name a replay cannot hold is mended (text_for_people). False, and why in `error`, when the
// replay has a fault or the file cannot be written.
bool write_replay_file(const std::filesystem::path& file, const Replay& replay, std::string* error = nullptr);

// Writes the replay to a new file of `folder` under its own name (replay_file_name), or "<name> (2).zrp" and
// on where a file has that name, even one another game writes at the same moment. The name it was given,
// or none (why in `error`).
std::optional<std::string> write_new_replay_file(const std::filesystem::path& folder, const Replay& replay,
                                                 std::string* error = nullptr);

// The replay in `file`. A file over the size limit is refused before it is read; one that cannot be read
// says why ("cannot be read: No such file or directory").
ReplayRead read_replay_file(const std::filesystem::path& file);

// A file name a person can read, the time it was played (UTC) and the map:
// "2026-12-17 15-04-05 Title [Hard].zrp". What a file system or a shell could stumble on in the title
// (slashes, control characters, leading dots, characters other systems refuse, broken UTF-8) is replaced
// with '_', and the title cut to a sane length at a character boundary.
std::string replay_file_name(const Replay& replay);
