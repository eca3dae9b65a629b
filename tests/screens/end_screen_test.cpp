/*
 * Drives the name entry screen by calling its key and mouse handlers directly, then checks the
 * name field, the layout and what is saved. Typed keys build up the field's label; Enter, a click
 * on Continue or a direct submit appends that label and the run's score to leaderboard.txt, sets
 * the score to 0 and marks the screen done. The working directory is each test's scratch folder,
 * so the relative file name leads there.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/application.h"
#include "render/texture_catalogue.h"
#include "screens/end_screen.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace {

class EndScreenTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Keeps what loading prints to stdout out of the test log, until SetUp returns.
        StdCapture out(STDOUT_FILENO);
        catalogue();
        // The leaderboard file is written in the working directory: the test's own folder.
        work_in_with_game_files(scratch_dir());
        screen = std::make_unique<EndScreen>(game_context());
        ASSERT_TRUE(screen->init());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the screen goes first, while the base fixture is
        // still up.
        screen->destroy();
        screen.reset();
        GlTest::TearDown();
    }

    void type(std::initializer_list<int> keys, int action = GLFW_PRESS)
    {
        for (int key : keys) {
            screen->on_key(key, action, 0);
        }
    }
    // Gives an empty string when the file does not exist. Binary mode keeps line ends exactly as
    // written.
    std::string saved()
    {
        std::ifstream in(scratch_dir() / "leaderboard.txt", std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The label is centred on the box whatever its length.
    void expect_label_centred()
    {
        const TextRenderer& r = *screen->name_field.label_renderer;
        const float w = screen->name_field.label_renderer->get_text_width(screen->name_field.get_label());
        EXPECT_FLOAT_EQ(r.position.x, 800.f - w / 2.f) << '"' << screen->name_field.get_label() << '"';
        EXPECT_FLOAT_EQ(r.position.y, 450.f);
    }

    std::unique_ptr<EndScreen> screen;
};

TEST_F(EndScreenTest, LaysOutThePromptTheFieldAndContinue)
{
    EXPECT_EQ(screen->get_title(), "");
    // The field starts with one space, not empty, and typed characters go after it; saved names
    // therefore begin with a space.
    EXPECT_EQ(screen->name_field.get_label(), " ");
    EXPECT_EQ(screen->name_prompt.get_label(), "Enter Name:");
    EXPECT_EQ(screen->continue_button.get_label(), "Continue");
    EXPECT_FLOAT_EQ(screen->name_prompt.position.y, 300.f);
    EXPECT_FLOAT_EQ(screen->name_prompt.label_renderer->scale.y, -0.7f);
    EXPECT_FLOAT_EQ(screen->continue_button.position.x, 200.f);
    EXPECT_FLOAT_EQ(screen->continue_button.position.y, 850.f);
    // Magenta serves as a background to tell drawing from none: a pixel that is no longer close to
    // it at the field's centre was painted by the screen.
    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(near_rgb(pixel(800, 450), {255, 0, 255}, 10));
}

TEST_F(EndScreenTest, KeysTypeUpperCaseLettersAndDigits)
{
    type({GLFW_KEY_B, GLFW_KEY_O, GLFW_KEY_B});
    EXPECT_EQ(screen->name_field.get_label(), " BOB");
    expect_label_centred();
    // Shift plays no part; digits are typed; other keys, releases and repeats do nothing.
    screen->on_key(GLFW_KEY_A, GLFW_PRESS, GLFW_MOD_SHIFT);
    // Only 7 and H add a character here; the keypad's 1 does not count as a digit.
    type({GLFW_KEY_7, GLFW_KEY_SPACE, GLFW_KEY_MINUS, GLFW_KEY_KP_1, GLFW_KEY_H, GLFW_KEY_ESCAPE});
    type({GLFW_KEY_Z}, GLFW_RELEASE);
    type({GLFW_KEY_Z}, GLFW_REPEAT);
    EXPECT_EQ(screen->name_field.get_label(), " BOBA7H");
    EXPECT_EQ(screen->done, 0) << "H ends song levels, not the name entry";
    expect_label_centred();
}

TEST_F(EndScreenTest, BackspaceRemovesOneCharacterAndStopsAtEmpty)
{
    type({GLFW_KEY_A});
    // From " A": the letter goes, then the leading space, and a third Backspace finds nothing to
    // remove. The space does not come back, so typing Q next gives "Q" and not " Q".
    const char* after[] = {" ", "", ""};
    for (const char* expected : after) {
        type({GLFW_KEY_BACKSPACE});
        EXPECT_EQ(screen->name_field.get_label(), expected);
        expect_label_centred();
    }
    type({GLFW_KEY_Q});
    EXPECT_EQ(screen->name_field.get_label(), "Q");
}

TEST_F(EndScreenTest, TheNameStopsAtSixteenCharacters)
{
    for (int i = 0; i < 30; ++i) {
        type({GLFW_KEY_A + i % 26});
    }
    // The leading space counts towards the sixteen, which leaves room for fifteen letters, A to O;
    // the other fifteen presses are dropped.
    EXPECT_EQ(screen->name_field.get_label(), " ABCDEFGHIJKLMNO");
    // Backspace frees one place: the 9 takes it and the 8 is dropped.
    type({GLFW_KEY_BACKSPACE, GLFW_KEY_9, GLFW_KEY_8});
    EXPECT_EQ(screen->name_field.get_label(), " ABCDEFGHIJKLMN9");
}

TEST_F(EndScreenTest, EnterAppendsTheLineResetsTheScoreAndHandsOver)
{
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the screen appends to the file.
    std::ofstream(scratch_dir() / "leaderboard.txt") << " OLD||7\n";
    run.score = 1234;
    type({GLFW_KEY_B, GLFW_KEY_O, GLFW_KEY_B, GLFW_KEY_ENTER});
    EXPECT_EQ(saved(), " OLD||7\n BOB||1234\n") << "earlier lines stay as they were";
    EXPECT_EQ(run.score, 0);
    EXPECT_EQ(screen->done, 1);

    // A second Enter in the same poll appends a second line, now with score 0.
    type({GLFW_KEY_ENTER});
    EXPECT_EQ(saved(), " OLD||7\n BOB||1234\n BOB||0\n");
}

TEST_F(EndScreenTest, ContinueSubmitsAndCreatesTheFile)
{
    run.score = 42;
    screen->on_mouse_move(200.0, 850.0);
    // Hovering takes the label's red from 1 to 0, and moving off the button, checked at the end,
    // brings it back.
    EXPECT_EQ(screen->continue_button.label_renderer->color.x, 0.f);
    screen->on_mouse_click({800.f, 450.f});
    EXPECT_EQ(screen->done, 0) << "the name field is not a button";
    screen->on_mouse_click({200.f, 850.f});
    // With nothing typed the name is the field's single space, and it is saved all the same.
    EXPECT_EQ(saved(), " ||42\n");
    EXPECT_EQ(screen->done, 1);
    screen->on_mouse_move(800.0, 450.0);
    EXPECT_EQ(screen->continue_button.label_renderer->color.x, 1.f);
}

TEST_F(EndScreenTest, AFailedSaveIsReportedAndTheRunGoesOn)
{
    struct Case {
        const char* what;
        void (*make_unwritable)(const std::filesystem::path& file);
        const char* reason;
    };
    // Each case fails in its own way. A directory cannot be opened for writing, and the link into
    // a missing folder cannot be created through. /dev/full opens normally and refuses only the
    // data, so that failure shows up when the buffered line is flushed, not at the open.
    const Case cases[] = {
        {"a folder in the file's place", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
         "Is a directory"},
        {"a full disk", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/full", f); },
         "No space left on device"},
        {"a missing folder", [](const std::filesystem::path& f) { std::filesystem::create_symlink("gone/x", f); },
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = scratch_dir() / "leaderboard.txt";
        // Removes a link itself and not its target, so /dev/full is left alone.
        std::filesystem::remove_all(file);
        c.make_unwritable(file);
        run.score = 99;
        // One screen serves all the cases, so the mark left by the previous submit must be cleared
        // for the check below to mean anything.
        screen->done = 0;
        StdCapture err(STDERR_FILENO);
        screen->submit();
        const std::string message = err.finish();
        EXPECT_NE(message.find("leaderboard.txt"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
        // The system's reason reaches the player through the run as well as stderr. The score is
        // still reset and the screen still finishes, so a failed save does not hold the player
        // here.
        EXPECT_EQ(run.save_problem, std::string("Your score could not be saved: ") + c.reason) << c.what;
        EXPECT_EQ(run.score, 0) << c.what;
        EXPECT_EQ(screen->done, 1) << c.what;
        std::filesystem::remove_all(file);
    }
}

} // namespace
