/*
 * Runs a table of command lines through wants_fullscreen and echo_first_argument, judging the
 * first by its return value and the second by what StdCapture gathers from standard output.
 */
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "main/command_line.h"
#include "support/std_capture.h"

namespace {

struct Case {
    std::vector<std::string> args;
    bool fullscreen;
    std::string echoed;
};

TEST(CommandLine, OnlyAnExactDashCapitalFSelectsFullscreenAndTheFirstArgumentIsEchoed)
{
    // The percent row must come out unchanged, which it would not if the argument were used as a
    // printf format.
    const Case cases[] = {
        {{"zyndra"}, false, ""},
        {{"zyndra", "-F"}, true, "-F"},
        {{"zyndra", "-f"}, false, "-f"},
        {{"zyndra", "-Fx"}, false, "-Fx"},
        {{"zyndra", "x", "-F"}, false, "x"},
        {{"zyndra", "-F", "more"}, true, "-F"},
        {{"zyndra", "100%s%n%d"}, false, "100%s%n%d"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args) {
            // These pointers borrow from the strings in cases, which outlive argv.
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(wants_fullscreen(argc, argv.data()), c.fullscreen) << c.args.back();
        StdCapture out(STDOUT_FILENO);
        echo_first_argument(argc, argv.data());
        EXPECT_EQ(out.finish(), c.echoed);
    }
}

} // namespace
