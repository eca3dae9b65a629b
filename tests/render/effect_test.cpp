/*
 * Tests how a shader pair becomes a program and what is left when that fails. A failed load must
 * report on standard error and leave all three ids at zero, whether reading, compiling or linking
 * went wrong. Effects loaded from the same two paths share one program, which lives until the last
 * of them is released. The final tests cover OpenGL's pending errors, which outlast the call that
 * caused them and so can disturb a later check.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "render/effect.h"
#include "render/gl_errors.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

// The smallest pair that compiles and links. The failure tests swap one half of it for something
// broken, so the cause is known.
const char* const good_vertex = R"(#version 330 core
in vec3 in_position;
void main() { gl_Position = vec4(in_position, 1.0); }
)";
const char* const good_fragment = R"(#version 330 core
out vec4 color;
void main() { color = vec4(1.0); }
)";

class EffectTest : public GlTest {
protected:
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = (scratch_dir() / name).string();
        // The temporary stream closes with this statement, so the text is on disk before the path
        // is handed out.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(EffectTest, TheGameShadersBuild)
{
    // Each name stands for a .vs.glsl and a .fs.glsl file under shaders/, looked up from the
    // working directory.
    for (const char* pair : {"sprite_batch"}) {
        Effect effect;
        const std::string vs = std::string("shaders/") + pair + ".vs.glsl";
        const std::string fs = std::string("shaders/") + pair + ".fs.glsl";
        StdCapture err(STDERR_FILENO);
        EXPECT_TRUE(effect.load_from_file(vs.c_str(), fs.c_str())) << pair;
        // A successful build must also be a quiet one: anything printed fails the test.
        EXPECT_EQ(err.finish(), "") << pair;
        EXPECT_TRUE(glIsProgram(effect.program)) << pair;
        effect.release();
    }
}

TEST_F(EffectTest, MissingFileCreatesNothing)
{
    // The vertex half is readable and valid, so the zero ids below show that no shader is kept for
    // it when its partner is missing.
    const std::string vs = file("ok.vs.glsl", good_vertex);
    const std::string fs = (scratch_dir() / "absent.fs.glsl").string();
    Effect effect;
    StdCapture err(STDERR_FILENO);
    EXPECT_FALSE(effect.load_from_file(vs.c_str(), fs.c_str()));
    EXPECT_EQ(err.finish(), "Failed to load shader files " + vs + ", " + fs);
    EXPECT_EQ(effect.vertex, 0u);
    EXPECT_EQ(effect.fragment, 0u);
    EXPECT_EQ(effect.program, 0u);
}

TEST_F(EffectTest, ACompileErrorPrintsTheLogAndLeavesNothingBehind)
{
    const std::string good_vs = file("ok.vs.glsl", good_vertex);
    const std::string good_fs = file("ok.fs.glsl", good_fragment);
    const std::string bad_vs = file("bad.vs.glsl", "#version 330 core\nvoid main() { nope }\n");
    const std::string bad_fs = file("bad.fs.glsl", "#version 330 core\nvoid main() { this is not glsl }\n");
    // Each half is broken in turn beside a good one, so a shader that did compile has to be
    // cleaned up as well.
    for (const auto& [vs, fs] : {std::pair{bad_vs, good_fs}, std::pair{good_vs, bad_fs}}) {
        Effect effect;
        StdCapture err(STDERR_FILENO);
        EXPECT_FALSE(effect.load_from_file(vs.c_str(), fs.c_str()));
        const std::string message = err.finish();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The prefix is 6 characters long, hence the size check below.
        EXPECT_EQ(message.rfind("GLSL: ", 0), 0u) << message;
        EXPECT_GT(message.size(), 6u) << "the driver's log follows";
        EXPECT_EQ(effect.program, 0u);
        EXPECT_EQ(effect.vertex, 0u);
        EXPECT_EQ(effect.fragment, 0u);
    }
}

TEST_F(EffectTest, DrawablesOfOnePairShareOneProgramUntilTheLastLetsGo)
{
    const std::string vs = file("ok.vs.glsl", good_vertex);
    const std::string fs = file("ok.fs.glsl", good_fragment);
    Effect first, second;
    ASSERT_TRUE(first.load_from_file(vs.c_str(), fs.c_str()));
    // Even with the files gone, the second drawable gets the program already linked.
    std::filesystem::remove(vs);
    ASSERT_TRUE(second.load_from_file(vs.c_str(), fs.c_str()));
    EXPECT_EQ(second.program, first.program);
    // Copied now, because release sets the effect's own id to zero while the program may live on.
    const uint32_t program = first.program;

    first.release();
    EXPECT_EQ(first.program, 0u);
    EXPECT_TRUE(glIsProgram(program)) << "still in use by the second";
    second.release();
    EXPECT_FALSE(glIsProgram(program));

    // Once nobody uses it, the pair is built from its files again.
    StdCapture err(STDERR_FILENO);
    // The vertex file is still gone, so the failure proves that the files are read again and no
    // old program is reused.
    Effect third;
    EXPECT_FALSE(third.load_from_file(vs.c_str(), fs.c_str()));
    EXPECT_EQ(err.finish(), "Failed to load shader files " + vs + ", " + fs);
}

TEST_F(EffectTest, LinkErrorReleasesEverything)
{
    // The fragment shader calls a function that no shader defines.
    const std::string vs = file("ok.vs.glsl", good_vertex);
    // Declaring the function is enough for the shader to compile; the missing body shows only when
    // the program is linked.
    const std::string fs = file("unlinked.fs.glsl", R"(#version 330 core
out vec4 color;
vec4 defined_nowhere();
void main() { color = defined_nowhere(); }
)");
    Effect effect;
    StdCapture err(STDERR_FILENO);
    EXPECT_FALSE(effect.load_from_file(vs.c_str(), fs.c_str()));
    const std::string message = err.finish();
    EXPECT_EQ(message.rfind("Link error: ", 0), 0u) << message;
    EXPECT_EQ(effect.program, 0u);
    EXPECT_EQ(effect.vertex, 0u);
    EXPECT_EQ(effect.fragment, 0u);
}

TEST_F(EffectTest, AnErrorPendingBeforeTheLoadIsDiscarded)
{
    // OpenGL keeps an error until it is read, so a load that checked without clearing first would
    // take this one for its own.
    glBindTexture(GL_TEXTURE_2D, 0xdeadbeef); // INVALID_OPERATION: not a texture name
    const std::string vs = file("ok.vs.glsl", good_vertex);
    const std::string fs = file("ok.fs.glsl", good_fragment);
    Effect effect;
    StdCapture err(STDERR_FILENO);
    EXPECT_TRUE(effect.load_from_file(vs.c_str(), fs.c_str()));
    EXPECT_EQ(err.finish(), "");
    effect.release();
}

TEST_F(EffectTest, PendingErrorsArePrintedByName)
{
    // Shows that nothing is pending yet, so the error found below is the one made here.
    EXPECT_FALSE(gl_has_errors());

    glBindTexture(GL_TEXTURE_2D, 0xdeadbeef); // INVALID_OPERATION
    StdCapture err(STDERR_FILENO);
    EXPECT_TRUE(gl_has_errors());
    EXPECT_EQ(err.finish(), "OpenGL: INVALID_OPERATION");
    EXPECT_FALSE(gl_has_errors()) << "the error was drained";

    // A code the game does not name: popping an empty debug-group stack gives STACK_UNDERFLOW.
    glPopDebugGroup();
    StdCapture unnamed(STDERR_FILENO);
    EXPECT_TRUE(gl_has_errors());
    // An error without a known name still counts as an error, and only the prefix is printed.
    EXPECT_EQ(unnamed.finish(), "OpenGL: ");

    // An invalid capability leaves an error pending, which the flush must remove before glGetError
    // looks.
    glEnable(0xffff);
    gl_flush_errors();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
