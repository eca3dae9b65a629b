// A FIFO (or a link to one) where a file the game reads at its start should be: opening it to read would
// wait for a writer, holding the start still with no window and no word. Each read goes on at once,
// taking it for a file that cannot be read.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "player_files/best_scores.h"
#include "player_files/leaderboard_file.h"
#include "player_files/scores_database.h"
#include "player_files/settings_file.h"
#include "player_files/song_library.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What `read` said, read on another thread: one still waiting on the FIFO after a while fails the test and
// is let go by opening the FIFO's other end, so that a read that waits fails rather than hangs.
std::string read_beside(const fs::path& fifo, const std::function<std::string()>& read)
{
    std::future<std::string> said = std::async(std::launch::async, read);
    if (said.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the read of " << fifo << " waits for a writer";
        while (said.wait_for(100ms) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    return said.get();
}

TEST(FifoInPlaceTest, EveryFileReadAtTheStartIsTakenForOneThatCannotBeRead)
{
    ScratchDir scratch;
    const fs::path folder = scratch.path();
    struct Case {
        const char* file;
        // What the game says after reading it.
        std::function<std::string(const fs::path&)> read;
        const char* said;
    };
    const Case cases[] = {
        {"settings.toml",
         [](const fs::path& file) {
             std::vector<std::string> complaints;
             const SettingsRead read = read_settings_file(file, &complaints);
             EXPECT_EQ(read.options, PlayerOptions{});
             return complaints.empty() ? std::string() : complaints.front();
         },
         "(the whole file): cannot be read (not a regular file); using the defaults"},
        {"best-scores.txt",
         [](const fs::path& file) {
             std::string complaint;
             const BestScores scores = BestScores::load(file, &complaint);
             EXPECT_EQ(scores.best("Set/map.osu"), std::nullopt);
             return complaint;
         },
         "cannot be read (not a regular file); none are used"},
        {"songs.index",
         [&](const fs::path& file) {
             StdCapture err(STDERR_FILENO);
             const SongLibrary library = SongLibrary::scan({folder / "songs"}, file);
             EXPECT_EQ(library.read_from_files, 0u);
             return err.finish();
         },
         "cannot be read (not a regular file); the songs are read again"},
        {"leaderboard.txt",
         [](const fs::path& file) {
             StdCapture err(STDERR_FILENO);
             StdCapture out(STDOUT_FILENO);
             EXPECT_TRUE(read_leaderboard_lines(file.string()).empty());
             out.finish();
             return err.finish();
         },
         "cannot be read (not a regular file)"},
        {"best-scores.txt (brought into the scores)",
         [&](const fs::path& file) {
             // A new database each time, which has brought in no best scores yet.
             fs::remove_all(folder / "scores");
             ScoresDatabase scores(folder / "scores" / "scores.db");
             std::string error;
             EXPECT_TRUE(scores.import_best_scores(file, folder / "songs", &error)) << error;
             return std::string("nothing");
         },
         "nothing"},
    };
    for (const bool through_a_link : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (through_a_link ? ", a link to a FIFO" : ", a FIFO"));
            const fs::path fifo = folder / "fifo";
            const fs::path file = folder / "file";
            fs::remove(fifo);
            fs::remove(file);
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            if (through_a_link) {
                fs::create_symlink(fifo, file);
            } else {
                fs::rename(fifo, file);
            }
            const std::string said = read_beside(file, [&] { return c.read(file); });
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo) << "the FIFO is left as it is";
        }
    }
}

// Options saved over a FIFO: what is there is not the game's to replace.
TEST(FifoInPlaceTest, OptionsAndBestScoresAreNotSavedOverOne)
{
    ScratchDir scratch;
    for (const char* name : {"settings.toml", "best-scores.txt"}) {
        SCOPED_TRACE(name);
        const fs::path file = scratch.path() / name;
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        const std::string error = read_beside(file, [&] {
            std::string why;
            if (file.filename() == "settings.toml") {
                PlayerOptions changed;
                changed.music_volume = 40;
                EXPECT_FALSE(save_changed_settings(file, PlayerOptions{}, changed, &why));
            } else {
                BestScores scores;
                scores.record("Set/map.osu", 100);
                EXPECT_FALSE(scores.save(file, &why));
            }
            return why;
        });
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
    }
}

} // namespace
