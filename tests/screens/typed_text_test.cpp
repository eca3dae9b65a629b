/*
 * Feeds code points to a TypedText and compares the UTF-8 bytes it holds, covering refused input,
 * removal by whole character and a limit counted in bytes.
 */
#include <string>

#include <gtest/gtest.h>

#include "screens/typed_text.h"

namespace {

TEST(TypedTextTest, KeepsTypedCharactersAsUtf8AndRefusesWhatNoKeyTypes)
{
    struct Case {
        unsigned int codepoint;
        const char* bytes; // what it adds; null when it is refused
    };
    const Case cases[] = {
        {'a', "a"},
        {'A', "A"},
        {' ', " "},
        {0xE9, "\xC3\xA9"},             // é: two bytes
        {0x65E5, "\xE6\x97\xA5"},       // 日: three
        {0x1F3B5, "\xF0\x9F\x8E\xB5"},  // a note: four
        {0x10FFFF, "\xF4\x8F\xBF\xBF"}, // Unicode's last
        {0x08, nullptr},                // a backspace
        {'\n', nullptr},
        {0x7F, nullptr},
        {0x85, nullptr},   // a control character past ASCII
        {0xD800, nullptr}, // half of a pair: no character alone
        {0x110000, nullptr},
    };
    for (const Case& c : cases) {
        TypedText text;
        // With x already there, a refusal must leave the text as it was and an accepted character
        // must go after it.
        text.add('x');
        EXPECT_EQ(text.add(c.codepoint), c.bytes != nullptr) << c.codepoint;
        EXPECT_EQ(text.text(), std::string("x") + (c.bytes != nullptr ? c.bytes : "")) << c.codepoint;
    }
}

TEST(TypedTextTest, BackspaceRemovesTheLastCharacterWhole)
{
    TypedText text;
    // The braced list needs one element type, so 'a' is made unsigned like the others.
    for (const unsigned int c : {unsigned{'a'}, 0xE9u, 0x65E5u, 0x1F3B5u}) {
        text.add(c);
    }
    // The characters take 1, 2, 3 and 4 bytes, so the text shrinks from 10 bytes to 6, 3, 1 and 0.
    const char* left[] = {"a\xC3\xA9\xE6\x97\xA5", "a\xC3\xA9", "a", ""};
    for (const char* expected : left) {
        EXPECT_TRUE(text.remove_last());
        EXPECT_EQ(text.text(), expected);
    }
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(text.remove_last()) << "nothing left to remove";
}

TEST(TypedTextTest, AHeldKeyStopsAtTheMostBytes)
{
    TypedText text;
    for (size_t i = 0; i < TypedText::most_bytes; ++i) {
        ASSERT_TRUE(text.add('z'));
    }
    EXPECT_FALSE(text.add('z'));
    // This frees one byte: too few for the two of 0xE9, enough for another z.
    text.remove_last();
    EXPECT_FALSE(text.add(0xE9)) << "a character whose bytes would not all fit";
    EXPECT_TRUE(text.add('z'));
    EXPECT_EQ(text.text().size(), TypedText::most_bytes);
}

} // namespace
