#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "player_files/replay.h"

// The body of a replay file, before it is packed: the replay's fields, little-endian, in the current
// format (the header says which). Strings are a length and their bytes, counts and small numbers varints.
// Song times and inputs are coded so that a typical play packs small (see replay_body.cpp) and every
// float comes back with the bits it had: a replay is checked by playing its rules again, and a clock one
// bit off could change a judgement. An older `format` leaves out the fields added since (for the tests
// and tools that make older files); what they held is lost.
std::vector<uint8_t> encode_replay_body(const Replay& replay, uint16_t format = Replay::format_version);

// The replay in a body, or why not ("damaged: ..."): a field that runs past the end, bytes after the
// last, or a value a play cannot have (replay_problem). Counts are checked before anything is reserved
// for them.
// `format` is the version the file's header gives: a body of an older format lacks the fields added since.
ReplayRead decode_replay_body(std::span<const uint8_t> body, uint16_t format = Replay::format_version);
