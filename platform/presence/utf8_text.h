#pragma once
// Text on its way to or from the presence peer. Titles come straight out of beatmap files and may hold
// anything, so every string is made valid UTF-8 (each broken sequence becomes U+FFFD) and cut to a
// byte limit at a character boundary before it goes into a message.
#include <cstddef>
#include <string>
#include <string_view>

namespace presence_ipc {

// text as valid UTF-8 of at most max_bytes bytes: each maximal ill-formed subsequence (stray
// continuation bytes, overlong forms, surrogates, code points above U+10FFFF, sequences cut short) is
// replaced by one U+FFFD, and the result ends before the first character that would not fit.
std::string valid_utf8(std::string_view text, std::size_t max_bytes);

// The game's C string (null reads as empty) as valid UTF-8 of at most max_bytes bytes. Reads no further
// than the limit needs, so a huge or unterminated-looking string costs nothing extra.
std::string valid_utf8_from(const char* text, std::size_t max_bytes);

} // namespace presence_ipc
