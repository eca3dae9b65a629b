#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

#include "app/screen_flow.h"
#include "game/game_context.h"
#include "render/sprite_batch.h"
#include "render/texture_catalogue.h"

#include "render/gl.h"
#include <GLFW/glfw3.h>

using Rgb = std::array<int, 3>;

// A real OpenGL 3.3 core context in a hidden 1600x900 window, working in the run directory so that
// shaders/ and data/ are found as the game finds them. It also holds what the game's screens are built
// with (the game's pictures, a screen flow, a run, the play settings). The window closes when the fixture
// is destroyed, after the members of the test's own fixture, so whatever GL objects those hold go while the
// context is still there.
class GlTest : public testing::Test {
protected:
    ~GlTest() override;
    void SetUp() override;
    void TearDown() override;

    // The game's pictures, read on first use.
    TextureCatalogue& catalogue();
    // The context screens are built with: this test's flow, catalogue, run and settings, the built-in songs.
    GameContext game_context();
    // The same, queuing into another flow or working in another screen size.
    GameContext game_context(ScreenFlow& other_flow, vec2 screen_size = {1600.f, 900.f});

    // A folder for the test's own files, made on first use and removed after the test.
    const std::filesystem::path& scratch_dir();

    // Clears the back buffer to a colour (0..1 components).
    void clear(float r, float g, float b);
    // The colour of a pixel of the back buffer, addressed in screen coordinates (y down), once what was
    // drawn so far is on it.
    Rgb pixel(int x, int y);
    // The whole back buffer as RGB, rows from the top, once what was drawn so far is on it.
    std::vector<unsigned char> frame_rgb();
    // Draws what the sprite batch holds (as the application does at the end of a frame).
    void flush_drawing();

    GLFWwindow* window = nullptr;
    std::optional<ScratchDir> scratch;
    ScreenFlow flow;
    ::Run run; // (testing::Test has a Run of its own)
    PlaySettings settings;
    std::unique_ptr<TextureCatalogue> pictures;
    std::unique_ptr<SpriteBatch> batch;
    static constexpr int width = 1600;
    static constexpr int height = 900;
};

// Per-channel closeness.
testing::AssertionResult near_rgb(const Rgb& actual, const Rgb& expected, int tolerance = 3);
