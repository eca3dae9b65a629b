/*
 * Turns character events into UTF-8 text that grows and shrinks by whole characters, so the stored
 * string never ends inside a multi-byte sequence.
 */
#include "screens/typed_text.h"

#include "beatmap/text_excerpt.h"

namespace {

bool is_typed_character(unsigned int codepoint)
{
    // Besides the codes below 0x20, DEL and the C1 controls (0x7F to 0x9F) are turned away.
    const bool control = codepoint < 0x20 || (codepoint >= 0x7F && codepoint <= 0x9F);
    const bool surrogate = codepoint >= 0xD800 && codepoint <= 0xDFFF;
    return !control && !surrogate && codepoint <= 0x10FFFF;
}

// Checks nothing itself: a surrogate would come out as three bytes of invalid UTF-8, so add()
// filters first.
std::string utf8_of(unsigned int codepoint)
{
    std::string bytes;
    if (codepoint < 0x80) {
        bytes += static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        // For example 0xE9 gives 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
        bytes += static_cast<char>(0xC0 | (codepoint >> 6));
        bytes += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        bytes += static_cast<char>(0xE0 | (codepoint >> 12));
        bytes += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (codepoint >> 18));
        bytes += static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codepoint & 0x3F));
    }
    return bytes;
}

} // namespace

bool TypedText::add(unsigned int codepoint)
{
    if (!is_typed_character(codepoint)) {
        return false;
    }
    const std::string bytes = utf8_of(codepoint);
    // Measured in bytes, not characters: at 127 bytes a two-byte character is refused while a
    // one-byte one still fits.
    if (typed.size() + bytes.size() > most_bytes) {
        return false;
    }
    typed += bytes;
    return true;
}

bool TypedText::remove_last()
{
    // On empty text, size() - 1 below would wrap around to a huge index.
    if (typed.empty()) {
        return false;
    }
    // Only whole characters were added: the last one starts at the boundary before the last byte.
    typed.resize(utf8_boundary_at_or_before(typed, typed.size() - 1));
    return true;
}
