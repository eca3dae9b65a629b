/*
 * Runs tests against a real OpenGL context: SetUp() makes a hidden window's context current before
 * it builds the sprite batch. The helpers that read pixels flush that batch first, so sprites
 * still queued are in the back buffer they read. The picture catalogue and the scratch folder are
 * created on first request, and the destructor lets go of GL objects before it destroys the
 * window.
 */
#include "support/gl_test.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "app/application.h"
#include "render/gl_errors.h"
#include "rules/song_table.h"

void GlTest::SetUp()
{
    std::filesystem::current_path(ZYNDRA_RUN_DIR);
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    set_game_window_hints();
    glfwWindowHint(GLFW_VISIBLE, GL_FALSE);
    window = glfwCreateWindow(width, height, "Zyndra test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    glViewport(0, 0, width, height);
    batch = std::make_unique<SpriteBatch>();
    gl_flush_errors();
}

const std::filesystem::path& GlTest::scratch_dir()
{
    if (!scratch) {
        scratch.emplace();
    }
    return scratch->path();
}

// Needs the context that SetUp() makes current. Building a GameContext also comes through here, so
// the first one creates the catalogue.
TextureCatalogue& GlTest::catalogue()
{
    if (pictures == nullptr) {
        pictures = std::make_unique<TextureCatalogue>();
    }
    return *pictures;
}

GameContext GlTest::game_context() { return game_context(flow); }

GameContext GlTest::game_context(ScreenFlow& other_flow, vec2 screen_size)
{
    return GameContext{other_flow, catalogue(), run, settings, built_in_songs(), screen_size};
}

// Runs before the destructor, so the working directory is back in the run directory while the
// window still exists.
void GlTest::TearDown() { scratch.reset(); }

GlTest::~GlTest()
{
    // Screens and pictures hold GL objects: they go while the context is still there.
    flow.clear();
    pictures.reset();
    batch.reset();
    // Null when SetUp() stopped at a failed assertion before the window was made.
    if (window != nullptr) {
        glfwDestroyWindow(window);
    }
    glfwTerminate();
}

void GlTest::clear(float r, float g, float b)
{
    glClearColor(r, g, b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlTest::flush_drawing()
{
    if (batch != nullptr) {
        batch->flush();
    }
}

std::vector<unsigned char> GlTest::frame_rgb()
{
    flush_drawing();
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<unsigned char> bottom_up(stride * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<unsigned char> top_down(bottom_up.size());
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        // OpenGL's row 0 is the bottom one: with a height of 900, top-down row 0 is copied from
        // row 899.
        std::copy_n(bottom_up.begin() + static_cast<long>((height - 1 - y) * stride), stride,
                    top_down.begin() + static_cast<long>(y * stride));
    }
    return top_down;
}

Rgb GlTest::pixel(int x, int y)
{
    flush_drawing();
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

testing::AssertionResult near_rgb(const Rgb& actual, const Rgb& expected, int tolerance)
{
    for (int i = 0; i < 3; ++i) {
        // The tolerance is inclusive: with 3, channel values 100 and 103 match, while 100 and 104
        // fail.
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return testing::AssertionFailure()
                   << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << "), expected (" << expected[0]
                   << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return testing::AssertionSuccess();
}
