/*
 * Packs numbers and strings into a growing byte vector and reads them back from a span, each read
 * undoing the write of the same name. Fields carry no tag or type, so they must be read in the
 * order they were written. The reader asks take() for room before it touches a byte and moves `at`
 * only past bytes it has used. Failure is sticky, so a caller can read a run of fields and ask
 * failed() once, before trusting the values.
 */
#include "player_files/packed_fields.h"

#include <bit>
#include <utility>

namespace {

// The longest varint: 64 bits in 7-bit groups.
constexpr int most_varint_bytes = 10;

} // namespace

void FieldWriter::fixed32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void FieldWriter::fixed64(uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void FieldWriter::f32(float value) { fixed32(std::bit_cast<uint32_t>(value)); }

void FieldWriter::varint(uint64_t value)
{
    // 300 goes out as 0xAC 0x02: its low seven bits with the high bit set, then the 2 that is
    // left. Zero still takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void FieldWriter::signed_varint(int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    // Signs alternate as the size grows: 0, -1, 1, -2 become 0, 1, 2, 3. The shift is done
    // unsigned so that the top bit may fall off.
    varint((bits << 1) ^ (value < 0 ? ~uint64_t{0} : 0));
}

void FieldWriter::text(std::string_view value)
{
    varint(value.size());
    out.insert(out.end(), value.begin(), value.end());
}

bool FieldReader::take(size_t size)
{
    if (failed()) {
        return false;
    }
    // Compared with what is left, not as `at + size`, which a huge size could wrap round.
    if (size > left()) {
        fail("it ends in the middle of a field");
        return false;
    }
    return true;
}

uint8_t FieldReader::byte()
{
    if (!take(1)) {
        return 0;
    }
    return bytes[at++];
}

uint32_t FieldReader::fixed32()
{
    if (!take(4)) {
        return 0;
    }
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        value |= uint32_t{bytes[at++]} << shift;
    }
    return value;
}

uint64_t FieldReader::fixed64()
{
    if (!take(8)) {
        return 0;
    }
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 8) {
        value |= uint64_t{bytes[at++]} << shift;
    }
    return value;
}

float FieldReader::f32() { return std::bit_cast<float>(fixed32()); }

uint64_t FieldReader::varint()
{
    uint64_t value = 0;
    for (int i = 0; i < most_varint_bytes; ++i) {
        if (!take(1)) {
            return 0;
        }
        const uint8_t next = bytes[at++];
        const int shift = 7 * i;
        // The tenth byte holds the 64th bit only.
        if (i == most_varint_bytes - 1 && next > 1) {
            // A tenth byte with its high bit set is over 1 too, so an eleventh is never looked
            // for.
            break;
        }
        value |= uint64_t{next & 0x7fu} << shift;
        if ((next & 0x80) == 0) {
            return value;
        }
    }
    fail("a number in it runs past 64 bits");
    return 0;
}

int64_t FieldReader::signed_varint()
{
    const uint64_t bits = varint();
    // The low bit spreads to all ones or all zeros: 3 gives 1 with every bit flipped, which is -2.
    return static_cast<int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
}

std::string FieldReader::text(size_t most_bytes, const char* what)
{
    const uint64_t size = varint();
    if (failed()) {
        return {};
    }
    if (size > most_bytes) {
        fail(std::string(what) + " is " + std::to_string(size) + " bytes long, more than " +
             std::to_string(most_bytes));
        return {};
    }
    if (!take(size)) {
        return {};
    }
    std::string value(reinterpret_cast<const char*>(bytes.data() + at), size);
    at += size;
    return value;
}

size_t FieldReader::count(size_t most, size_t least_bytes, const char* what)
{
    const uint64_t value = varint();
    if (failed()) {
        return 0;
    }
    if (value > most) {
        fail(std::to_string(value) + " " + what + ", more than the " + std::to_string(most) + " a play may have");
        return 0;
    }
    // With 10 bytes left and at least 4 for each, 3 are refused (12 > 10). The check against
    // `most` comes first and keeps this product small.
    if (value * least_bytes > left()) {
        fail(std::to_string(value) + " " + what + " in the " + std::to_string(left()) +
             (left() == 1 ? " byte" : " bytes") + " left of it");
        return 0;
    }
    return value;
}

void FieldReader::fail(std::string why)
{
    // An empty reason would not count as a failure, since failed() looks at the text itself.
    if (!failed()) {
        failure_reason = std::move(why);
    }
}
