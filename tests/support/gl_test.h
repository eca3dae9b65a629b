#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

#include "render/gl.h"
#include <GLFW/glfw3.h>

using Rgb = std::array<int, 3>;

// A real OpenGL 3.3 core context in a hidden 1600x900 window, working in the run directory so that
// shaders/ and data/ are found as the game finds them.
class GlTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A folder for the test's own files, made on first use and removed after the test.
    const std::filesystem::path& scratch_dir();

    // Clears the back buffer to a colour (0..1 components).
    void clear(float r, float g, float b);
    // The colour of a pixel of the back buffer, addressed in screen coordinates (y down).
    Rgb pixel(int x, int y);

    GLFWwindow* window = nullptr;
    std::optional<ScratchDir> scratch;
    static constexpr int width = 1600;
    static constexpr int height = 900;
};

// Per-channel closeness.
testing::AssertionResult near_rgb(const Rgb& actual, const Rgb& expected, int tolerance = 3);
