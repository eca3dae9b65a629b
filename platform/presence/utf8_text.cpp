#include "platform/presence/utf8_text.h"

#include <cstring>

namespace presence_ipc {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// How long the sequence that starts with lead is, and the range its second byte must fall in (the
// narrower ranges rule out overlong forms, surrogates and code points above U+10FFFF); 0 for a byte that
// cannot start a sequence.
struct LeadByte {
    std::size_t length;
    unsigned char second_min;
    unsigned char second_max;
};

LeadByte classify(unsigned char lead)
{
    if (lead < 0x80) {
        return {1, 0, 0};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

} // namespace

std::string valid_utf8(std::string_view text, std::size_t max_bytes)
{
    std::string out;
    out.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const LeadByte lead = classify(byte(at));
        // How many bytes from at form a well-formed prefix of the sequence.
        std::size_t good = lead.length == 0 ? 0 : 1;
        while (good < lead.length && at + good < text.size()) {
            const unsigned char next = byte(at + good);
            const bool fits =
                good == 1 ? next >= lead.second_min && next <= lead.second_max : next >= 0x80 && next <= 0xBF;
            if (!fits) {
                break;
            }
            ++good;
        }
        const bool complete = lead.length != 0 && good == lead.length;
        const std::string_view piece = complete ? text.substr(at, good) : replacement_character;
        if (out.size() + piece.size() > max_bytes) {
            break;
        }
        out.append(piece);
        at += good == 0 ? 1 : good;
    }
    return out;
}

std::string valid_utf8_from(const char* text, std::size_t max_bytes)
{
    if (text == nullptr) {
        return {};
    }
    // Every input byte yields at least one output byte, so the cut falls inside the first max_bytes
    // bytes; the last character that fits may start just before it and run three bytes past.
    return valid_utf8(std::string_view(text, strnlen(text, max_bytes + 3)), max_bytes);
}

} // namespace presence_ipc
