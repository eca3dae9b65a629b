/*
 * Checks UTF-8 one character at a time: the lead byte fixes the length and the second byte's
 * range, and later bytes need only be continuation bytes. The whole-text check steps on by each
 * length returned and stops at the first 0.
 */
#include "player_files/utf8_sequence.h"

size_t utf8_sequence_length(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at >= text.size()) {
        return 0;
    }
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    // The sequence's length, and the range its second byte must fall in: the narrower ranges rule out
    // overlong forms, surrogates and code points above U+10FFFF.
    size_t length = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        // E0 80 80 would spell U+0000 in three bytes; from A0 on, the smallest is U+0800.
        second_min = 0xA0;
    } else if (lead == 0xED) {
        length = 3;
        // ED A0 80 would be U+D800, the first surrogate.
        second_max = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        second_min = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        second_max = 0x8F;
    } else {
        return 0;
    }
    // This must precede the reads past the lead byte; the subtraction cannot wrap, as `at` is
    // below the size here.
    if (text.size() - at < length) {
        return 0;
    }
    if (byte(at + 1) < second_min || byte(at + 1) > second_max) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool is_valid_utf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_sequence_length(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}
