#pragma once
#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 character that starts at `at` in `text` (1 to 4 bytes), or 0 when
// none does there: a stray continuation byte, an overlong form, a surrogate, a code point above U+10FFFF
// or a character cut short by the text's end. Names and titles from other people's files are checked with
// it before they are shown or put in a file name.
size_t utf8_sequence_length(std::string_view text, size_t at);

// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
