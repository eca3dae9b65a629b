#include "beatmap/text_excerpt.h"

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A UTF-8 character has at most three bytes after its first.
constexpr size_t most_continuation_bytes = 3;

} // namespace

size_t utf8_boundary_at_or_before(std::string_view text, size_t length)
{
    if (length >= text.size()) {
        return text.size();
    }
    for (size_t back = 0; back <= most_continuation_bytes && back <= length; ++back) {
        if (!is_continuation_byte(text[length - back])) {
            return length - back;
        }
    }
    // A longer run of continuation bytes is no character: any cut in it is as good.
    return length;
}

std::string excerpt(std::string_view text)
{
    if (text.size() <= excerpt_length) {
        return std::string(text);
    }
    return std::string(text.substr(0, utf8_boundary_at_or_before(text, excerpt_length))) + "...";
}
