// The application's frame around a screen's drawing, for the benchmarks that time whole frames.
#pragma once
#include <algorithm>
#include <vector>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "render/sprite_batch.h"

namespace bench {

// As the application starts a frame: viewport, clear of colour and depth.
inline void begin_frame(float width = 1600.f, float height = 900.f)
{
    glViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
    glDepthRange(0.00001, 10.0);
    glClearColor(0.3f, 0.3f, 0.8f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Draws what the frame handed to the sprite batch, as the application does before its swap.
inline void draw_batch()
{
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->flush();
    }
}

// The frame drawn, and the wait for the picture to be done (no swap).
inline void finish_drawing()
{
    draw_batch();
    glFinish();
}

// The frame drawn, the swap, and the wait for the picture to be done.
inline void end_frame()
{
    draw_batch();
    glfwSwapBuffers(glfwGetCurrentContext());
    glFinish();
}

// Shows the benchmark window for its lifetime: a hidden window's swap copies nothing to the screen.
class ShownWindow {
public:
    ShownWindow() : window(glfwGetCurrentContext())
    {
        glfwShowWindow(window);
        glfwSwapInterval(0);
        glfwPollEvents();
    }
    ~ShownWindow()
    {
        glfwHideWindow(window);
        glfwPollEvents();
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

private:
    GLFWwindow* window;
};

inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace bench
