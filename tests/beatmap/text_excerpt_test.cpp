#include <string>

#include <gtest/gtest.h>

#include "beatmap/text_excerpt.h"

namespace {

TEST(TextExcerptTest, CutsOnlyBetweenCharacters)
{
    // "a", then "é" (2 bytes), "日" (3 bytes) and a note (4 bytes).
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5";
    struct Case {
        size_t length;
        size_t boundary;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {9, 6}, {10, 10}, {99, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_boundary_at_or_before(text, c.length), c.boundary) << "at " << c.length;
    }
    // Bytes that are no UTF-8 are cut anywhere.
    EXPECT_EQ(utf8_boundary_at_or_before(std::string(10, '\x80'), 6), 6u);
}

TEST(TextExcerptTest, QuotesALongLineByItsStart)
{
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::string most(excerpt_length - 1, 'x');
    const Case cases[] = {
        {"", ""},
        {most + "y", most + "y"},
        {most + "yz", most + "y..."},
        {most + "\xC3\xA9", most + "..."}, // the cut would fall inside the "é"
        {std::string(1'000'000, 'x'), std::string(excerpt_length, 'x') + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(excerpt(c.text), c.quoted) << c.text.size() << " bytes";
    }
}

} // namespace
