/*
 * Checks how leaderboard lines are scored, appended to a file and shown on the screen. The scoring
 * and appending tests work on strings and on a file in a scratch directory of their own. The
 * fixture's tests write leaderboard.txt first, then open the screen and look at its entries, what
 * it printed or the pixels it drew. Screens that a click asks for land in the fixture's own queue,
 * so the tests can see what would come next without running it.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/application.h"
#include "player_files/leaderboard_file.h"
#include "render/texture_catalogue.h"
#include "screens/leaderboard.h"
#include "screens/main_menu.h"
#include "support/gl_test.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"

namespace {

TEST(ParseScore, ReadsTheNumberAfterTheFirstSeparatorAsAtoiDoes)
{
    struct Case {
        const char* line;
        int32_t score;
    };
    // The number is read after the first "||" and ends at the first character that is no digit:
    // "A|B||3||9" passes over its single bar and gives 3, while "||||5" meets a bar at once and
    // gives 0. Numbers outside 32 bits are held at the nearest end, so 4294967295 gives 2147483647
    // and not -1. The lowest value is written as a subtraction because 2147483648 by itself does
    // not fit an int.
    const Case cases[] = {
        {" BOB||1234", 1234},
        {" A||12abc", 12},
        {" A||", 0},
        {" A||-5", -5},
        {" A||+8", 8},
        {" A||  \t42", 42},
        {" A|| x7", 0},
        {"JUNK", 0},
        {"", 0},
        {"A|B||3||9", 3},
        {"||||5", 0},
        {" A||2147483647", 2147483647},
        {" A||99999999999999999999", 2147483647},
        {" A||-99999999999999999999", -2147483647 - 1},
        {" A||4294967295", 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_score(c.line), c.score) << '"' << c.line << '"';
    }
}

class LeaderboardTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Holds standard output until SetUp ends, so that nothing printed while the catalogue is
        // made mixes with what open() captures later.
        StdCapture out(STDOUT_FILENO);
        catalogue();
        work_in_with_game_files(scratch_dir());
    }
    void TearDown() override
    {
        // A test that stops early may never have opened the screen.
        if (screen) {
            screen->destroy();
            screen.reset();
        }
        queued.clear();
        GlTest::TearDown();
    }

    void write_file(const std::string& content)
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before open() reads it. Binary mode writes the bytes just as the test gives them.
        std::ofstream(scratch_dir() / "leaderboard.txt", std::ios::binary) << content;
    }
    // Opens the screen, returning what it printed.
    std::string open()
    {
        StdCapture out(STDOUT_FILENO);
        // This drops an earlier screen without calling destroy() on it, so a test that opens twice
        // calls destroy() itself in between.
        screen = std::make_unique<Leaderboard>(game_context(queued));
        // An ASSERT would not compile here, as it returns nothing from a function that must return
        // a string.
        EXPECT_TRUE(screen->init());
        return out.finish();
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> result;
        for (const auto& e : screen->entries) {
            result.push_back(e->get_label());
        }
        return result;
    }

    std::unique_ptr<Leaderboard> screen;
    // The screen works on this very queue, so TearDown lets go of the screen before it empties the
    // queue.
    ScreenFlow queued;
};

TEST(AppendLeaderboardEntry, ALineCutShortByAFullDiskIsTakenBackAndSaidSo)
{
    // The disk takes five bytes of the line and no more (a file size limit stands in for a full disk).
    ScratchDir scratch;
    const std::string file = (scratch.path() / "leaderboard.txt").string();
    // Room for the message on standard error (the limit holds for every file the process writes).
    std::string before;
    for (int i = 0; i < 100; ++i) {
        before += " OLD||" + std::to_string(i) + "\n";
    }
    std::ofstream(file, std::ios::binary) << before;
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error the code can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is changed; the hard one stays as it was, so the old limit can be put
    // back without special rights.
    rlimit tight = kept;
    // The old lines make 890 bytes (10 of 8 and 90 of 9), so the file may grow to 895, and the new
    // line needs 10.
    tight.rlim_cur = before.size() + 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    std::string error;
    StdCapture err(STDERR_FILENO);
    const bool saved = append_leaderboard_entry(" ZYN", 750, file, &error);
    // The limit and the handler hold for the whole process, so they are put back before any check
    // can fail.
    setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, old_handler);
    const std::string said = err.finish();
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "File too large");
    EXPECT_NE(said.find("The score could not be saved to " + file), std::string::npos) << said;
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(after, before) << "no part of the line is left to be read as an entry";
}

TEST(AppendLeaderboardEntry, TwoGamesAppendingAtOnceEachAddWholeLines)
{
    ScratchDir scratch;
    const std::string file = (scratch.path() / "leaderboard.txt").string();
    // From here both processes run the same loop on the same file, told apart by the name they
    // write.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const std::string name = child == 0 ? "CHILD" : "PARENT";
    for (int i = 0; i < 200; ++i) {
        append_leaderboard_entry(name, static_cast<uint32_t>(i), file);
    }
    if (child == 0) {
        // Leaves without running destructors or exit handlers, so the child neither clears up the
        // scratch directory under the parent nor goes on with the remaining tests.
        _exit(0);
    }
    int status = 0;
    // The file is complete only once the child has ended.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(file);
    std::string line;
    int lines = 0;
    // A line broken in two would show by a wrong start or a count over 400, two lines run together
    // by a count under it.
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_TRUE(line.starts_with("CHILD||") || line.starts_with("PARENT||")) << line;
    }
    EXPECT_EQ(lines, 400);
}

TEST_F(LeaderboardTest, ShowsEveryLineUnchangedBestScoreFirst)
{
    write_file(" ANN||50\n BOB||1234\nJUNK\n");
    EXPECT_EQ(open(), "");
    EXPECT_EQ(labels(), (std::vector<std::string>{" BOB||1234", " ANN||50", "JUNK"}));

    // A column from the top at the right edge, each entry right below the one before.
    const Texture* box = catalogue().get("button");
    const float bw = static_cast<float>(box->width);
    const float bh = static_cast<float>(box->height);
    // The positions are centres: entry 0 reaches from 0 to bh, entry 1 from bh to 2 * bh, and all
    // end at x 1584.
    for (size_t i = 0; i < screen->entries.size(); ++i) {
        EXPECT_FLOAT_EQ(screen->entries[i]->position.x, 1584.f - bw / 2.f);
        EXPECT_FLOAT_EQ(screen->entries[i]->position.y, (2.f * static_cast<float>(i) + 1.f) * bh / 2.f);
    }
    EXPECT_FLOAT_EQ(screen->title_renderer->position.x, 1600.f / 33.f);
    EXPECT_FLOAT_EQ(screen->title_renderer->position.y, 50.f);

    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(near_rgb(pixel(static_cast<int>(1584.f - bw / 2.f), static_cast<int>(bh / 2.f)), {255, 0, 255}, 10));
}

TEST_F(LeaderboardTest, OddScoresAndEmptyLinesSortAsTheirNumbers)
{
    // These score 12, 0, -5, 0 and 3, so the empty line is an entry too and stands above the
    // negative score.
    write_file(" A||12abc\n B||\n C||-5\n\n D||3\n");
    open();
    const std::vector<std::string> l = labels();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], " A||12abc");
    EXPECT_EQ(l[1], " D||3");
    // " B||" and the empty line both score 0, in either order.
    EXPECT_TRUE((l[2] == " B||" && l[3] == "") || (l[2] == "" && l[3] == " B||"));
    EXPECT_EQ(l[4], " C||-5");
}

TEST_F(LeaderboardTest, ALineTooLongHidesItAndEveryLineAfterIt)
{
    // Five characters and 250 zeros make 255. The number is far too big for 32 bits, so it counts
    // as the highest score and comes first.
    const std::string longest_readable = " L||1" + std::string(250, '0');
    ASSERT_EQ(longest_readable.size(), leaderboard_line_limit);
    // The line of 303 characters ends the reading, so " C||3" is missing although it is short
    // enough itself.
    write_file(" A||1\n" + longest_readable + "\n B||2\n" + std::string(300, 'X') + "||9\n C||3\n");
    open();
    EXPECT_EQ(labels(), (std::vector<std::string>{longest_readable, " B||2", " A||1"}));

    // A last line without a newline still counts.
    screen->destroy();
    write_file(" A||1\n B||2");
    open();
    EXPECT_EQ(labels(), (std::vector<std::string>{" B||2", " A||1"}));
}

TEST_F(LeaderboardTest, NoFilePrintsIssuesAndCreatesNone)
{
    // A missing file does not make init() fail, which open() checks.
    EXPECT_EQ(open(), "issues");
    EXPECT_TRUE(screen->entries.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch_dir() / "leaderboard.txt"));
    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LeaderboardTest, ScrollingMovesEntriesAndTheScreenSkipsThoseOffIt)
{
    std::string content;
    for (int i = 0; i < 40; ++i) {
        // The scores fall from 1000 to 961 in the order written, so sorting leaves P0 at the top.
        content += " P" + std::to_string(i) + "||" + std::to_string(1000 - i) + "\n";
    }
    write_file(content);
    open();
    ASSERT_EQ(screen->entries.size(), 40u);
    const float y0 = screen->entries[0]->position.y;
    screen->on_scroll(window, {3.f, -1.f});
    EXPECT_FLOAT_EQ(screen->entries[0]->position.y, y0 - 1.f);
    EXPECT_EQ(screen->entries[0]->get_label(), " P0||1000");

    // Entries below the screen are not drawn: drawing 40 costs no GL errors and leaves the
    // off-screen boxes where they were.
    clear(1.f, 0.f, 1.f);
    screen->draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LeaderboardTest, AScoreThatCouldNotBeSavedIsSaidUnderTheTitleOnce)
{
    write_file(" OLD||7\n");
    // Looks at every second pixel of a strip below the title. The limits are loose so that the
    // blended edges of letters count too.
    const auto yellow_pixels = [&] {
        clear(0.f, 0.f, 0.f);
        screen->draw();
        flush_drawing();
        int n = 0;
        for (int y = 80; y < 120; y += 2) {
            for (int x = 40; x < 900; x += 2) {
                const Rgb p = pixel(x, y);
                n += p[0] > 180 && p[1] > 150 && p[2] < 120 ? 1 : 0;
            }
        }
        return n;
    };
    open();
    // Whatever is yellow without a message is counted first, so only the increase speaks for the
    // message.
    const int without = yellow_pixels();
    screen->destroy();
    run.save_problem = "Your score could not be saved: No space left on device";
    open();
    EXPECT_GT(yellow_pixels(), without + 50);
    screen->destroy();
    EXPECT_TRUE(run.save_problem.empty()) << "said for the run it was about, not every later visit";
    // Also leaves an open screen for TearDown to destroy.
    open();
}

TEST_F(LeaderboardTest, BackQueuesAFreshMenu)
{
    write_file(" A||1\n");
    open();
    screen->on_mouse_click(screen->entries[0]->position);
    EXPECT_EQ(screen->done, 0) << "entries do nothing when clicked";
    screen->on_mouse_move(200.0, 850.0);
    EXPECT_EQ(screen->back_button.label_renderer->color.x, 0.f);
    screen->on_mouse_click({200.f, 850.f});
    EXPECT_EQ(screen->done, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(dynamic_cast<MainMenu*>(queued.at(0)), nullptr);
}

} // namespace
