#pragma once
#include <cstdint>
#include <vector>

// The bytes of a replay file holding `body` as it is, packed as the game packs one, under a header naming
// `format`: for files of the older formats, and for damaged ones (a frame that does not say its size or
// carries no checksum).
std::vector<uint8_t> replay_file_with_body(const std::vector<uint8_t>& body, uint16_t format, bool says_size = true,
                                           bool checksum = true);
