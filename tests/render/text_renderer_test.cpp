/*
 * Text is drawn and measured here with a real font in a live GL context, and the results are
 * judged by pixels read back from the frame. The fixture clears to black before each test, so
 * whatever is lit afterwards is text. Expected positions and widths are computed from the
 * renderer's own glyph table instead of fixed numbers. The remaining tests cover glyph sets shared
 * between renderers and the process exit on a missing font.
 */
#include <string>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "render/text_renderer.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

class TextRendererTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        clear(0.f, 0.f, 0.f);
    }

    // Pixels with any ink in a rectangle [x0, x1) x [y0, y1).
    int ink(int x0, int y0, int x1, int y1)
    {
        flush_drawing();
        std::vector<unsigned char> rgb(static_cast<size_t>((x1 - x0) * (y1 - y0) * 3));
        // The buffer holds rows with no padding. GL's default alignment of 4 would pad a 5-pixel
        // row from 15 to 16 bytes and write past its end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL counts rows from the bottom, so the rectangle's lower edge y1 becomes the first row
        // read. Rows arrive bottom up, which a plain count doesn't notice.
        glReadPixels(x0, height - y1, x1 - x0, y1 - y0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int count = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            // The channels are summed so that ink of one colour counts too: (0, 61, 0) is ink, a
            // faint edge of (20, 20, 20) is not.
            count += (rgb[i] + rgb[i + 1] + rgb[i + 2]) > 60 ? 1 : 0;
        }
        return count;
    }
    // Initialised while the fixture is constructed, before SetUp runs, so width and height must
    // already be set by then.
    const mat3 projection = projection_2D(width, height);
};

TEST_F(TextRendererTest, RasterisesTheAsciiGlyphsOnce)
{
    StdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
    TextRenderer renderer("Exo2-Light.ttf", 48);
    EXPECT_EQ(out.finish() + err.finish(), "");
    ASSERT_EQ(renderer.characters->size(), 128u);
    const Character& a = (*renderer.characters)['A'];
    EXPECT_GT(a.size.x, 20.f);
    EXPECT_GT(a.size.y, 25.f);
    EXPECT_NE(a.texture_id, 0u);
    EXPECT_EQ((*renderer.characters)[' '].size.x, 0.f);
    EXPECT_GT((*renderer.characters)[' '].advance, 0u);
    EXPECT_EQ(renderer.color.x, 1.f);
    EXPECT_EQ(renderer.scale.y, -1.f);
}

TEST_F(TextRendererTest, WidthIsWholePixelAdvancesPlusTheLastBitmap)
{
    TextRenderer renderer("Exo2-Light.ttf", 48);
    const Character a = (*renderer.characters)['A'];
    const Character space = (*renderer.characters)[' '];
    const Character b = (*renderer.characters)['B'];
    EXPECT_EQ(renderer.get_text_width(""), 0.f);
    EXPECT_EQ(renderer.get_text_width("A"), static_cast<float>(a.advance >> 6) + a.size.x);
    EXPECT_EQ(renderer.get_text_width(" A"), static_cast<float>((space.advance >> 6) + (a.advance >> 6)) + a.size.x);
    // Advances are in 64ths of a pixel and each is cut to whole pixels before adding: two of 1900
    // give 29 + 29 = 58, where cutting their sum would give 59.
    EXPECT_EQ(renderer.get_text_width("AB"), static_cast<float>((a.advance >> 6) + (b.advance >> 6)) + b.size.x);
    // A trailing space has an empty bitmap.
    EXPECT_EQ(renderer.get_text_width("A "), static_cast<float>((a.advance >> 6) + (space.advance >> 6)));
}

TEST_F(TextRendererTest, TheLongestStartThatFitsIsTheOneMeasuringEachStartFinds)
{
    TextRenderer renderer("Exo2-Light.ttf", 48);
    // The slow way: every start measured whole, the longest that fits kept.
    const auto measured = [&](const std::string& text, const std::string& ending, float width) {
        size_t longest = 0;
        for (size_t length = 0; length <= text.size(); ++length) {
            // The search goes on after a start that is too wide, because a longer one can be
            // narrower: a trailing space swaps the last bitmap's width for the space's advance.
            if (renderer.get_text_width(text.substr(0, length) + ending) <= width) {
                longest = length;
            }
        }
        return longest;
    };
    const std::string text = "Wide Ml ,.;|i Tail";
    for (const std::string ending : {"", "...", " >"}) {
        // Widths begin where not even a visible ending fits, which must give 0. They are whole
        // pixels, so the 2 extra guarantee that a step of 3 lands on one where the whole text
        // fits.
        for (float width = 0.f; width <= renderer.get_text_width(text + ending) + 2.f; width += 3.f) {
            EXPECT_EQ(renderer.longest_start_fitting(text, ending, width), measured(text, ending, width))
                << "ending \"" << ending << "\", width " << width;
        }
    }
}

TEST_F(TextRendererTest, LettersRiseFromTheBaselineAndThePenMovesInWholePixels)
{
    TextRenderer renderer("Exo2-Light.ttf", 48);
    renderer.set_position({100.f, 200.f});
    renderer.set_color({0.f, 1.f, 0.f});
    renderer.draw_text(projection, "AB");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const Character a = (*renderer.characters)['A'];
    const Character b = (*renderer.characters)['B'];
    const int a_left = 100 + static_cast<int>(a.bearing.x);
    const int b_left = 100 + static_cast<int>(a.advance >> 6) + static_cast<int>(b.bearing.x);
    const int top = 200 - static_cast<int>(a.bearing.y);
    // Ink above the baseline, none below it, none left of A.
    EXPECT_GT(ink(a_left, top, a_left + static_cast<int>(a.size.x), 200), 100);
    EXPECT_EQ(ink(80, 202, 400, 260), 0);
    EXPECT_EQ(ink(60, 140, a_left - 1, 200), 0);
    // B's bitmap starts one whole-pixel advance after A's pen position.
    EXPECT_GT(ink(b_left, top, b_left + 4, 200), 10);
    EXPECT_EQ(ink(b_left + static_cast<int>(b.size.x) + 2, 140, 400, 200), 0);

    // The text colour is used.
    Rgb seen{0, 0, 0};
    for (int x = b_left; x < b_left + 4; ++x) {
        for (int y = top; y < 200; ++y) {
            const Rgb p = pixel(x, y);
            // Smoothed edges blend with the black background, so the greenest pixel stands for the
            // text colour.
            if (p[1] > seen[1]) {
                seen = p;
            }
        }
    }
    EXPECT_TRUE(near_rgb(seen, {0, 255, 0}, 8));
}

TEST_F(TextRendererTest, ScaledTextGrows)
{
    TextRenderer renderer("Exo2-Light.ttf", 48);
    renderer.set_position({100.f, 400.f});
    renderer.set_scale({2.f, -2.f});
    renderer.draw_text(projection, "I");
    const Character i = (*renderer.characters)['I'];
    // The bearing doubles with the scale: one of 34 puts the top at 332, where unscaled text would
    // start at 366 and leave the first strip empty.
    const int top = 400 - 2 * static_cast<int>(i.bearing.y);
    EXPECT_GT(ink(90, top + 2, 200, top + 10), 0);
    EXPECT_EQ(ink(90, top - 10, 200, top - 3), 0);
}

TEST_F(TextRendererTest, BytesAbove127DrawNothingAndAdvanceNothing)
{
    TextRenderer renderer("Exo2-Light.ttf", 48);
    renderer.set_position({100.f, 200.f});
    renderer.draw_text(projection, "AB");
    const auto plain = frame_rgb();

    // Without this clear the first drawing would still be there, and the comparison would pass
    // even if the second drew nothing.
    clear(0.f, 0.f, 0.f);
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \xA9 escape.
    renderer.draw_text(projection, "A\xC3\xA9"
                                   "B\xFF");
    EXPECT_TRUE(frame_rgb() == plain);
    EXPECT_EQ((*renderer.characters)[static_cast<char>(0xC3)].advance, 0u);
}

TEST_F(TextRendererTest, RenderersOfOneFontAndSizeShareTheirGlyphs)
{
    auto first = std::make_unique<TextRenderer>("Exo2-Light.ttf", 48);
    auto second = std::make_unique<TextRenderer>("Exo2-Light.ttf", 48);
    TextRenderer smaller("Exo2-Light.ttf", 24);
    EXPECT_EQ(first->characters, second->characters);
    EXPECT_NE(first->characters, smaller.characters);
    EXPECT_LT((*smaller.characters)['A'].size.y, (*second->characters)['A'].size.y);

    // The set outlives any one of its renderers: the second still draws after the first is gone.
    const GLuint a_texture = (*first->characters)['A'].texture_id;
    first.reset();
    EXPECT_TRUE(glIsTexture(a_texture));
    second->set_position({100.f, 200.f});
    second->draw_text(projection, "A");
    EXPECT_GT(ink(90, 140, 160, 200), 100);

    // With the last renderer gone, its textures go too.
    second.reset();
    EXPECT_FALSE(glIsTexture(a_texture));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextRendererTest, MissingFontEndsTheProcess)
{
    // This style runs the test again in a fresh process instead of only forking one that may
    // already have driver threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's standard error only, hence the redirection inside
    // the statement.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the message goes to standard output
            TextRenderer renderer("NoSuchFont.ttf", 48);
        },
        testing::ExitedWithCode(1), "ERROR::FREETYPE: Failed to load font:\nNoSuchFont.ttf\n");
}

} // namespace
