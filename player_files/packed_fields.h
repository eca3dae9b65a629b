#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Numbers and strings packed into bytes, little-endian: fixed-width numbers, varints (7 bits a byte, low
// bits first, the high bit set on every byte but the last) for counts and small numbers, zigzag varints
// for signed ones (so that -1 costs a byte, not ten) and strings as a varint length and their bytes.
class FieldWriter {
public:
    void byte(uint8_t value) { out.push_back(value); }
    void fixed32(uint32_t value);
    void fixed64(uint64_t value);
    void f32(float value);
    void varint(uint64_t value);
    void signed_varint(int64_t value);
    void text(std::string_view value);

    std::vector<uint8_t> take() { return std::move(out); }

private:
    std::vector<uint8_t> out;
};

// Reads what a FieldWriter wrote, from bytes that may be anything. A field that runs past the end, a
// varint past 64 bits, a string or a count over its limit stops the reading: every read after that gives
// zero, and failure() says what went wrong first.
class FieldReader {
public:
    explicit FieldReader(std::span<const uint8_t> bytes) : bytes(bytes) {}

    uint8_t byte();
    uint32_t fixed32();
    uint64_t fixed64();
    float f32();
    uint64_t varint();
    int64_t signed_varint();
    // A string of at most `most_bytes` bytes; `what` names it in the failure ("the map's title").
    std::string text(size_t most_bytes, const char* what);
    // How many of something follow, each at least `least_bytes` long: refused when over `most`, or more
    // than the bytes left could hold, so that nothing is reserved on a hostile file's word.
    size_t count(size_t most, size_t least_bytes, const char* what);

    size_t left() const { return bytes.size() - at; }
    bool failed() const { return !failure_reason.empty(); }
    const std::string& failure() const { return failure_reason; }
    // Stops the reading with a reason of the caller's (the first one is kept).
    void fail(std::string why);

private:
    bool take(size_t size);

    std::span<const uint8_t> bytes;
    size_t at = 0;
    std::string failure_reason;
};
