#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "beatmap/text_excerpt.h"
#include "render/text_renderer.h"
#include "screens/library_row.h"
#include "support/gl_test.h"

namespace {

class FitTextTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        renderer = std::make_unique<TextRenderer>("Exo2-Light.ttf", 34);
    }

    // The rule measured the slow way: the longest start, cut between characters, that fits with "..."; then
    // back to the end of its last whole word, unless that keeps less than half of it.
    std::string fitted_by_measuring_each_start(const std::string& text, float width)
    {
        if (renderer->get_text_width(text) <= width) {
            return text;
        }
        size_t kept = 0;
        for (size_t length = text.size(); length > 0; --length) {
            if (utf8_boundary_at_or_before(text, length) == length &&
                renderer->get_text_width(text.substr(0, length) + "...") <= width) {
                kept = length;
                break;
            }
        }
        size_t cut = kept;
        if (text[kept] != ' ') {
            for (size_t at = kept; at-- > 0;) {
                if (text[at] == ' ') {
                    cut = at >= kept / 2 ? at : kept;
                    break;
                }
            }
        }
        while (cut > 0 && text[cut - 1] == ' ') {
            --cut;
        }
        return text.substr(0, cut) + "...";
    }

    std::unique_ptr<TextRenderer> renderer;
};

TEST_F(FitTextTest, KeepsTheLongestStartThatFitsWithAnEllipsisEndingOnAWholeWord)
{
    struct Case {
        std::string text;
        float width;
    };
    const Case cases[] = {
        {"Short", 400.f},
        {"A title far too long for the room that the row gives it", 400.f},
        {"A title far too long for the room that the row gives it", 401.f},
        {"Wide", 5.f}, // not even the "..." fits
        {"", 0.f},
        // Letters of two, three and four bytes around the cut.
        {"D\xC3\xA9j\xC3\xA0 vu \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5 and on and on and on", 120.f},
        {"\xC3\xA9\xC3\xA9\xC3\xA9 the end comes after the accents", 60.f},
        // One long word alone is cut where the room ends; a short first word is not all that is kept.
        {"Supercalifragilisticexpialidocious and more", 200.f},
        {"A Supercalifragilisticexpialidocious", 300.f},
    };
    for (const Case& c : cases) {
        const std::string fitted = fit_text(*renderer, c.text, c.width);
        EXPECT_EQ(fitted, fitted_by_measuring_each_start(c.text, c.width)) << c.text << " in " << c.width;
    }
}

TEST_F(FitTextTest, AMegabyteTitleIsCutAtOnce)
{
    std::string title;
    while (title.size() < 1'000'000) {
        title += "The Neverending Song (\u00e9dition longue) ";
    }
    const float width = 900.f;
    const std::string fitted = fit_text(*renderer, title, width);

    ASSERT_GT(fitted.size(), 3u);
    ASSERT_LT(fitted.size(), 200u);
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(fitted.substr(kept.size()), "...");
    EXPECT_EQ(title.compare(0, kept.size(), kept), 0);
    EXPECT_LE(renderer->get_text_width(fitted), width);
    // Cut after a whole word, and the next word would not fit.
    EXPECT_EQ(title[kept.size()], ' ');
    const size_t next_word_end = title.find(' ', kept.size() + 1);
    EXPECT_GT(renderer->get_text_width(title.substr(0, next_word_end) + "..."), width);
}

} // namespace
