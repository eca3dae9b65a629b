// libFuzzer target for replay files: any bytes, read as a whole file and as an unpacked body, must be
// read or refused with a reason. A replay that is read must be one a play can have, come back the same
// when written again, and give a file name that is safe. Anything else, or a sanitizer report, is a crash.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "player_files/replay_body.h"
#include "player_files/replay_file.h"
#include "player_files/utf8_sequence.h"

namespace {

void check_read(const ReplayRead& read)
{
    if (!read.ok()) {
        if (read.reason.empty()) {
            std::abort();
        }
        return;
    }
    const Replay& replay = *read.replay;
    if (replay_problem(replay).has_value()) {
        std::abort();
    }
    // Written again and read back, the body is the same to the byte: nothing was lost or made up.
    const std::vector<uint8_t> body = encode_replay_body(replay);
    const ReplayRead again = decode_replay_body(body);
    if (!again.ok() || encode_replay_body(*again.replay) != body) {
        std::abort();
    }
    const std::string name = replay_file_name(replay);
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.starts_with('.') ||
        !name.ends_with(replay_extension) || !is_valid_utf8(name) || name.size() > 255) {
        std::abort();
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // As a file: mostly refused before its body, for the packing's checksum. As a body, the fields are
    // reached whatever the bytes.
    check_read(decode_replay(bytes));
    check_read(decode_replay_body(bytes));
    return 0;
}
