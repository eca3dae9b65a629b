#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Writes the first argument, if any, to standard output as plain text, with no newline.
void echo_first_argument(int argc, char** argv);
// Fullscreen only when the first argument is exactly "-F".
bool wants_fullscreen(int argc, char** argv);
// A seed as given on the command line: a decimal number that fits 64 bits, nothing else.
std::optional<uint64_t> parse_seed(std::string_view text);
// The seed that follows "--seed" among the arguments, if one is given; a bad one is said on standard error
// and not used.
std::optional<uint64_t> seed_argument(int argc, char** argv);
