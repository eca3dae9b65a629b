/*
 * Reads the start options straight from argv, where index 0 is the program itself, and keeps no
 * state between calls.
 */
#include "main/command_line.h"

#include <charconv>
#include <cstdio>
#include <cstring>

void echo_first_argument(int argc, char** argv)
{
    if (argc > 1) {
        std::fputs(argv[1], stdout);
    }
}

bool wants_fullscreen(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "-F") == 0; }

std::optional<uint64_t> parse_seed(std::string_view text)
{
    uint64_t seed = 0;
    // from_chars takes no leading space or sign and stops at the first non-digit, so "12x" parses
    // as 12 and only the end check rejects it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return seed;
}

std::optional<uint64_t> seed_argument(int argc, char** argv)
{
    // Stops one short so that argv[i + 1] exists; a trailing "--seed" is ignored. The first
    // "--seed" with a value decides, even a bad one.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0) {
            const std::optional<uint64_t> seed = parse_seed(argv[i + 1]);
            if (!seed) {
                std::fprintf(stderr, "--seed %s: not a seed (a whole number from 0 to 18446744073709551615)\n",
                             argv[i + 1]);
            }
            return seed;
        }
    }
    return std::nullopt;
}
