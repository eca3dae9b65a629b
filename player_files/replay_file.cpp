#include "player_files/replay_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "player_files/atomic_file.h"
#include "player_files/replay_body.h"
#include "player_files/utf8_sequence.h"
#include "player_files/zstd_frame.h"

namespace {

constexpr std::string_view magic = "ZYNDRAR\x1a";
constexpr size_t header_bytes = 8 + 2;
// The oldest format this game can still play.
constexpr uint16_t oldest_readable_format = 1;

// Within a few per cent of zstd's strongest levels on a replay, in a fraction of their time (under a
// millisecond for a dense three-minute play, see bench/replay_bench.cpp): the end of a play is not held up.
constexpr int packing_level = 9;

// A file name's title part, in bytes: long enough to tell maps apart, short of any file system's limit.
constexpr size_t most_name_title_bytes = 100;

bool is_unsafe_in_file_name(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
}

// The title as it can stand in a file name.
std::string safe_title(std::string_view title)
{
    std::string safe;
    for (size_t at = 0; at < title.size();) {
        const size_t length = utf8_sequence_length(title, at);
        const std::string_view piece =
            length == 0 || (length == 1 && is_unsafe_in_file_name(title[at])) ? "_" : title.substr(at, length);
        if (safe.size() + piece.size() > most_name_title_bytes) {
            break;
        }
        safe += piece;
        at += std::max<size_t>(length, 1);
    }
    // Spaces at the ends are lost to the eye (and to some systems); a leading dot would hide the file.
    const size_t first = safe.find_first_not_of(' ');
    safe.erase(0, first == std::string::npos ? safe.size() : first);
    safe.erase(safe.find_last_not_of(' ') + 1);
    for (size_t i = 0; i < safe.size() && safe[i] == '.'; ++i) {
        safe[i] = '_';
    }
    return safe;
}

} // namespace

std::vector<uint8_t> encode_replay(const Replay& replay)
{
    const std::vector<uint8_t> packed = pack_zstd_frame(encode_replay_body(replay), packing_level);
    if (packed.empty()) {
        return {};
    }
    std::vector<uint8_t> file(magic.begin(), magic.end());
    file.push_back(static_cast<uint8_t>(Replay::format_version & 0xff));
    file.push_back(static_cast<uint8_t>(Replay::format_version >> 8));
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

ReplayRead decode_replay(std::span<const uint8_t> bytes)
{
    if (bytes.size() > ReplayFileLimits::most_file_bytes) {
        return ReplayRead::refused("too large: " + std::to_string(bytes.size()) + " bytes, more than a replay's " +
                                   std::to_string(ReplayFileLimits::most_file_bytes >> 20) + " MB");
    }
    const size_t magic_seen = std::min(bytes.size(), magic.size());
    if (bytes.empty() ||
        !std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(magic_seen), magic.begin())) {
        return ReplayRead::refused("not a replay file");
    }
    if (bytes.size() < header_bytes) {
        return ReplayRead::refused("cut short");
    }
    const auto version = static_cast<uint16_t>(bytes[magic.size()] | bytes[magic.size() + 1] << 8);
    if (version > Replay::format_version) {
        return ReplayRead::refused("a replay of a newer game (format " + std::to_string(version) + ")");
    }
    if (version < oldest_readable_format) {
        return ReplayRead::refused("a replay of format " + std::to_string(version) + ", which this game cannot play");
    }
    UnpackedFrame body = unpack_zstd_frame(bytes.subspan(header_bytes), ReplayFileLimits::most_body_bytes);
    if (!body.ok()) {
        return ReplayRead::refused(std::move(body.reason));
    }
    ReplayRead read = decode_replay_body(body.content, version);
    if (read.ok()) {
        read.replay->version = version;
    }
    return read;
}

namespace {

// The replay's file contents, its texts mended for the file; empty, and why in `error`, when the replay has
// a fault or cannot be packed.
std::vector<uint8_t> replay_file_bytes(const Replay& replay, std::string& error)
{
    // The texts are for people: what a file cannot hold of them is mended rather than the replay lost.
    std::optional<Replay> mended;
    const std::string title = text_for_people(replay.map_title, ReplayLimits::most_title_bytes);
    const std::string player = text_for_people(replay.player_name, ReplayLimits::most_player_name_bytes);
    if (title != replay.map_title || player != replay.player_name) {
        mended = replay;
        mended->map_title = title;
        mended->player_name = player;
    }
    const Replay& written = mended ? *mended : replay;
    if (auto problem = replay_problem(written)) {
        error = "the replay is faulty: " + *problem;
        return {};
    }
    std::vector<uint8_t> bytes = encode_replay(written);
    if (bytes.empty()) {
        error = "no memory to pack it";
    }
    return bytes;
}

std::string_view as_text(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

bool write_replay_file(const std::filesystem::path& file, const Replay& replay, std::string* error)
{
    std::string why;
    const std::vector<uint8_t> bytes = replay_file_bytes(replay, why);
    if (bytes.empty()) {
        if (error != nullptr) {
            *error = "cannot write " + file.string() + ": " + why;
        }
        return false;
    }
    return replace_file(file, as_text(bytes), error);
}

std::optional<std::string> write_new_replay_file(const std::filesystem::path& folder, const Replay& replay,
                                                 std::string* error)
{
    const std::string name = replay_file_name(replay);
    std::string why;
    const std::vector<uint8_t> bytes = replay_file_bytes(replay, why);
    if (bytes.empty()) {
        if (error != nullptr) {
            *error = "cannot write " + (folder / name).string() + ": " + why;
        }
        return std::nullopt;
    }
    const std::string stem = name.substr(0, name.size() - replay_extension.size());
    return create_file_under_free_name(folder, stem, replay_extension, as_text(bytes), error);
}

ReplayRead read_replay_file(const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return ReplayRead::refused("cannot be read: " + std::string(std::strerror(ENOENT)));
    }
    if (error) {
        return ReplayRead::refused("cannot be read: " + error.message());
    }
    // Checked before opening: a pipe would keep the game waiting, and a folder has no bytes to read.
    if (!std::filesystem::is_regular_file(status)) {
        return ReplayRead::refused("not a file");
    }
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        return ReplayRead::refused("cannot be read: " + error.message());
    }
    if (size > ReplayFileLimits::most_file_bytes) {
        return ReplayRead::refused("too large: " + std::to_string(size) + " bytes, more than a replay's " +
                                   std::to_string(ReplayFileLimits::most_file_bytes >> 20) + " MB");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return ReplayRead::refused("cannot be read: " + std::string(std::strerror(errno)));
    }
    // A byte past the limit, in case the file grew since its size was taken: decode_replay refuses it then.
    std::vector<uint8_t> bytes(std::min<uintmax_t>(size, ReplayFileLimits::most_file_bytes) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        return ReplayRead::refused("cannot be read: " + std::string(std::strerror(errno)));
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    return decode_replay(bytes);
}

std::string replay_file_name(const Replay& replay)
{
    std::string name;
    if (is_utc_timestamp(replay.played_at)) {
        // "2026-12-17T15:04:05Z" as "2026-12-17 15-04-05": a colon is refused by some file systems.
        name = replay.played_at.substr(0, 10) + " " + replay.played_at.substr(11, 8);
        std::replace(name.begin(), name.end(), ':', '-');
    }
    const std::string title = safe_title(replay.map_title);
    if (!title.empty()) {
        name += (name.empty() ? "" : " ") + title;
    }
    if (name.empty()) {
        name = "replay";
    }
    return name + std::string(replay_extension);
}
