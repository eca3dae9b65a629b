// A song paused and resumed mid-play, end to end with the real binary: a player's song autoplayed on the
// silent output, Escape pressed when the music reaches 8 s and again 3 s later, and the presses after the
// count-in judged as on time as the ones before.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/game_process.h"
#include "support/generated_map.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Judged {
    double beat = 0.0;
    double error = 0.0;
    std::string grade;
};

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

TEST(PausedPlayTest, ThePressesAfterAPauseAreJudgedAsOnTimeAsBefore)
{
    ScratchDir scratch;
    const fs::path data = scratch.path() / "data-home";
    const fs::path set = data / "zyndra" / "songs" / "Paused";
    fs::create_directories(set);
    // 24 s of circles, two a second, the first sooner than a whole flight (a lead-in, which the autoplayer
    // waits for); music a little longer.
    std::string map = generated_map({"Paused", 24, 2});
    map.replace(map.find("audio.mp3"), 9, "audio.wav");
    std::ofstream(set / "map.osu") << map;
    write_tone((set / "audio.wav").string(), ToneFormat::wav, 220.f, 26.f, 1, 0.2f);
    constexpr double pause_at = 8000.0;

    const fs::path folder = scratch.path() / "game";
    fs::create_directories(folder);
    link_game_files(folder);
    const fs::path judgements = folder / "judgements.txt";
    GameProcess game({}, {}, folder.string(),
                     {"XDG_DATA_HOME=" + data.string(), "XDG_CACHE_HOME=" + (scratch.path() / "cache").string(),
                      "ZYNDRA_JUDGEMENT_LOG=" + judgements.string()});
    XDisplay x;
    const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(found) << game.err();
    const Window window = *found;
    ASSERT_TRUE(open_song_select(x, window)) << x.title(window);
    select_first_library_row(x, window);
    // The pause lasts 180 of the game's steps, so the song goes on in the phase of its steps it stopped in.
    ChildProcess autoplay("python3",
                          {ZYNDRA_AUTOPLAY, "--window", std::to_string(window), "--beatmap", (set / "map.osu").string(),
                           "--key", "Return", "--library", "--no-steering", "--pause-at", "8000", "--pause-for", "3000",
                           "--dump", ZYNDRA_BEATMAP_DUMP, "--judgement-log", judgements.string()},
                          {}, folder.string());
    const auto autoplay_status = autoplay.wait_exit(90s);
    EXPECT_EQ(autoplay_status, 0) << autoplay.out() << autoplay.err();
    EXPECT_NE(autoplay.out().find("autoplay: Escape to resume"), std::string::npos) << autoplay.out();
    x.close_window(window);
    game.wait_exit(10s);

    std::vector<Judged> before, after;
    std::ifstream lines(judgements);
    double at = 0.0;
    Judged judged;
    while (lines >> at >> judged.beat >> judged.error >> judged.grade) {
        (judged.beat < pause_at ? before : after).push_back(judged);
    }
    std::ostringstream table;
    std::vector<double> errors_before, errors_after;
    for (const auto* part : {&before, &after}) {
        for (const Judged& j : *part) {
            table << (part == &before ? "before" : "after") << " the pause: " << j.beat << " ms, " << std::showpos
                  << j.error << std::noshowpos << " ms, " << j.grade << "\n";
            (part == &before ? errors_before : errors_after).push_back(j.error);
        }
    }
    std::printf("%s", table.str().c_str());
    // Circles every 0.48 s: 15 before the pause, 33 after it, every one of them pressed and judged.
    ASSERT_GE(before.size(), 14u) << table.str() << autoplay.out();
    ASSERT_EQ(after.size(), 33u) << "presses after the pause were missed\n" << table.str() << autoplay.out();
    const double median_before = median(errors_before), median_after = median(errors_after);
    // How far the presses typically land from where they landed before the pause (the middle distance:
    // a press the machine held up now and then does not move it).
    const auto spread = [&](const std::vector<double>& errors) {
        std::vector<double> distances;
        for (const double e : errors) {
            distances.push_back(std::fabs(e - median_before));
        }
        return median(distances);
    };
    const double spread_before = spread(errors_before), spread_after = spread(errors_after);
    std::printf("judged error before the pause: median %+.2f ms, typically %.2f ms from it; after it: median "
                "%+.2f ms, typically %.2f ms from the one before\n",
                median_before, spread_before, median_after, spread_after);
    // Every press after the pause perfect, the first included (it comes when the autoplayer reckons the
    // song goes on: the two Escapes' times plus the count-in, which the game's frames blur by a few ms);
    // together as close to the beats as before it, the song's clock back with its music.
    for (const Judged& j : after) {
        EXPECT_EQ(j.grade, "perfect") << j.beat << " ms, after the pause\n" << table.str();
    }
    EXPECT_NEAR(median_after, median_before, 3.0) << table.str();
    EXPECT_LT(spread_after, spread_before + 2.0) << table.str();
}

} // namespace
