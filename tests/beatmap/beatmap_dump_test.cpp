/*
 * Runs the beatmap dump tool as a child process and checks its exit status and what it prints. The
 * tests build a path and hand it to `dump`, which goes through the shell and collects the output,
 * then look for expected fragments in that text. Both tests are skipped when comments.osu cannot
 * be opened among the shared beatmaps.
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    // The exit code, or -1 when the child did not exit normally, such as when a signal ended it.
    int status;
    std::string out;
};

// Runs the tool with standard error folded into the captured output only when asked.
ToolRun dump(const std::string& file, bool with_stderr, const std::string& option = "")
{
    // The single quotes keep spaces, brackets and parentheses in file names from the shell, so a
    // path must hold no single quote itself. The option stays unquoted, so an empty one adds no
    // argument.
    const std::string command = std::string("'") + ZYNDRA_BEATMAP_DUMP + "' " + option + " '" + file + "'" +
                                (with_stderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string shared(const std::string& name) { return std::string(ZYNDRA_SHARED_BEATMAPS) + "/" + name; }

TEST(BeatmapDump, PrintsTheRecordAndTimelineAsJson)
{
    if (!std::ifstream(shared("comments.osu")).good()) {
        GTEST_SKIP() << "no shared beatmaps";
    }
    const ToolRun run = dump(shared("Soleily - Renatus (Gamu) [Insane].osu"), false);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out.front(), '{') << "nothing but the JSON on standard output";
    EXPECT_NE(run.out.find("\"title\":\"Renatus\""), std::string::npos);
    EXPECT_NE(run.out.find("\"bookmarks\":[11505,22054,"), std::string::npos);
    // Each hit object gives one direction, so this is also the object count.
    EXPECT_EQ(occurrences(run.out, "\"direction\":"), 897u);
    EXPECT_EQ(occurrences(run.out, "\"hitSound\":"), 897u);
    EXPECT_NE(run.out.find("{\"time\":956,\"delta\":956,\"x\":192,\"y\":168,\"aux\":0,\"spawned\":false,"
                           "\"direction\":1}"),
              std::string::npos);
}

TEST(BeatmapDump, ReportsReaderErrorsAndUnreadableFiles)
{
    if (!std::ifstream(shared("comments.osu")).good()) {
        GTEST_SKIP() << "no shared beatmaps";
    }
    const ToolRun rejected = dump(shared("old-stacking.osu"), true);
    EXPECT_EQ(rejected.status, 1);
    EXPECT_NE(rejected.out.find("old-stacking.osu: line 15: missing field 3"), std::string::npos) << rejected.out;

    // Read as a map of the player's library, its comment lines are passed over.
    const ToolRun library = dump(shared("old-stacking.osu"), true, "--library");
    EXPECT_EQ(library.status, 0) << library.out;
    EXPECT_EQ(occurrences(library.out, "\"direction\":"), 19u);

    const ToolRun missing = dump("/nonexistent/map.osu", true);
    // A file that cannot be opened gives 2, apart from the 1 of a file the reader refuses.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("/nonexistent/map.osu"), std::string::npos) << missing.out;
}

} // namespace
