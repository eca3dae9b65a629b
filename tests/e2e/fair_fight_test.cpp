// A good player wins a library song late in it, through the real game: the project's autoplayer, which
// presses on the beat as it hears it and steers by what it sees on the screen a few frames late, plays a
// sparse real map and a dense one of the community to their end, and brings the boss down between 70 % and
// 98 % of each. The model good player's line from --simulate, for the same map and seed, is printed beside
// each play.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct RealMap {
    const char* what;
    fs::path beatmap;
    // The music beside it: the set's own, or, for a map whose music is not here, a tone as long as this.
    fs::path music;
    float tone_seconds = 0.f;
};

// The time of a map's last object, in seconds, as --simulate gives it (length_s).
struct Simulated {
    std::string good_line;
    double length_s = 0.0;
};

Simulated simulate(const fs::path& beatmap, int seed)
{
    GameProcess simulation({"--simulate", beatmap.string(), "--seed", std::to_string(seed)}, {"DISPLAY"});
    EXPECT_EQ(simulation.wait_exit(60s), 0) << simulation.err();
    Simulated simulated;
    std::smatch good;
    const std::string lines = simulation.out();
    if (std::regex_search(lines, good, std::regex(R"(player=good .* length_s=([\d.]+) .*)"))) {
        simulated.good_line = good[0].str();
        simulated.length_s = std::stod(good[1].str());
    }
    return simulated;
}

TEST(FairFightTest, TheAutoplayerWinsASparseAndADenseRealMapLateInTheSong)
{
    const fs::path renatus = fs::path(ZYNDRA_SHARED_BEATMAPS) / "Soleily - Renatus (Gamu) [Insane].osu";
    if (!fs::is_regular_file(renatus)) {
        GTEST_SKIP() << "no shared beatmaps at " << ZYNDRA_SHARED_BEATMAPS;
    }
    const fs::path blend_s = fs::path(ZYNDRA_RUN_DIR) / "data" / "songs" / "BlendS";
    const RealMap maps[] = {
        {"sparse: Blend S [Easy], 1.2 circles a second",
         blend_s / "Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu", blend_s / "BlendS.wav"},
        {"dense: Renatus [Insane], 4.4 circles a second", renatus, "03. Renatus - Soleily 192kbps.mp3", 210.f},
    };
    constexpr int seed = 3;
    for (const RealMap& map : maps) {
        SCOPED_TRACE(map.what);
        ScratchDir scratch;
        const fs::path data = scratch.path() / "data-home";
        const fs::path set = data / "zyndra" / "songs" / "Set";
        fs::create_directories(set);
        fs::copy_file(map.beatmap, set / map.beatmap.filename());
        if (map.tone_seconds > 0.f) {
            write_tone((set / map.music).string(), ToneFormat::mp3, 330.f, map.tone_seconds, 1, 0.2f, 22050);
        } else {
            fs::copy_file(map.music, set / map.music.filename());
        }
        const fs::path beatmap = set / map.beatmap.filename();
        const Simulated simulated = simulate(beatmap, seed);
        ASSERT_GT(simulated.length_s, 0.0) << "no good line from --simulate";

        const fs::path folder = scratch.path() / "game";
        fs::create_directories(folder);
        link_game_files(folder);
        const fs::path judgements = folder / "judgements.txt";
        GameProcess game({"--seed", std::to_string(seed)}, {}, folder.string(),
                         {"XDG_DATA_HOME=" + data.string(), "XDG_CACHE_HOME=" + (scratch.path() / "cache").string(),
                          "XDG_CONFIG_HOME=" + (scratch.path() / "config").string(),
                          "ZYNDRA_JUDGEMENT_LOG=" + judgements.string()});
        XDisplay x;
        const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
        ASSERT_TRUE(found) << game.err();
        const Window window = *found;
        ASSERT_TRUE(open_song_select(x, window)) << x.title(window);
        select_first_library_row(x, window);
        ChildProcess autoplay("python3",
                              {ZYNDRA_AUTOPLAY, "--window", std::to_string(window), "--beatmap", beatmap.string(),
                               "--key", "Return", "--library", "--dump", ZYNDRA_BEATMAP_DUMP, "--judgement-log",
                               judgements.string()},
                              {}, folder.string());
        EXPECT_EQ(autoplay.wait_exit(300s), 0) << autoplay.err();
        ASSERT_TRUE(game.wait_for_output("The song is ", 20s)) << game.out() << autoplay.out();
        std::smatch played;
        const std::string output = game.out();
        ASSERT_TRUE(std::regex_search(output, played, std::regex(R"(The song is (\w+) at ([\d.]+) s)"))) << output;
        const double share = std::stod(played[2].str()) / simulated.length_s;
        std::printf("%s\n  played: %s at %s s (%.1f %% of the map)\n  simulated: %s\n", map.what,
                    played[1].str().c_str(), played[2].str().c_str(), 100.0 * share, simulated.good_line.c_str());
        EXPECT_EQ(played[1].str(), "won");
        EXPECT_GE(share, 0.70);
        EXPECT_LE(share, 0.98);
        x.close_window(window);
        game.wait_exit(10s);
    }
}

} // namespace
