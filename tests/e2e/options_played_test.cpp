// The player's options as the real game plays with them: a song of the player's library played twice by
// the autoplayer, pressing each circle at its exact time (not steering: only the presses matter here), the
// second time with an audio offset of +50 ms:
// every press is judged 50 ms earlier. Then with the music at half volume under OpenAL Soft's wave writer:
// the recording's music is half the song's own level. And a damaged settings file: a line says what is
// wrong, and the game starts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool is_white(const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

struct Played {
    std::vector<double> errors; // judged, ms
    double music_level = 0.0;   // the loud end of the recording's 10 ms levels
    std::string log;            // for a failure's message
};

class OptionsPlayedTest : public testing::Test {
protected:
    OptionsPlayedTest()
    {
        link_game_files(game_dir);
        // Ten circles, 0.8 s apart, on forty seconds of a steady tone (a boss tough enough to outlast them):
        // the player's own song.
        const fs::path set = scratch.path() / "data" / "zyndra" / "songs" / "Steady";
        fs::create_directories(set);
        write_tone((set / "steady.wav").string(), ToneFormat::wav, 330.f, 40.f, 2, 0.3f);
        std::ofstream map(set / "steady.osu");
        map << "osu file format v14\n\n[General]\nAudioFilename: steady.wav\n\n[Metadata]\nTitle:Steady\n"
               "Artist:Zyndra\nVersion:Test\n\n[Difficulty]\nOverallDifficulty:10\n\n[HitObjects]\n";
        const char* places[] = {"0,192", "256,0", "512,192", "256,384"};
        for (int i = 0; i < 10; ++i) {
            map << places[i % 4] << "," << 2000 + 800 * i << ",1,0\n";
        }
        beatmap = set / "steady.osu";
    }

    // Plays the song once with these settings (none: no file at all): through the autoplayer on the
    // silent output (whose clock is exact), or, recorded by the wave writer, for its first seconds.
    Played play(const std::string& settings, bool recorded)
    {
        const fs::path config = scratch.path() / "config";
        fs::remove_all(config);
        if (!settings.empty()) {
            fs::create_directories(config / "zyndra");
            std::ofstream(config / "zyndra" / "settings.toml") << settings;
        }
        const fs::path capture = scratch.path() / "capture.wav";
        const fs::path judgements = scratch.path() / "judgements.txt";
        fs::remove(capture);
        fs::remove(judgements);
        std::ofstream(scratch.path() / "alsoft.conf")
            << "[general]\ndrivers = wave\n[wave]\nfile = " << capture.string() << "\n";
        std::vector<std::string> env{
            "ZYNDRA_JUDGEMENT_LOG=" + judgements.string(), "XDG_DATA_HOME=" + (scratch.path() / "data").string(),
            "XDG_CACHE_HOME=" + (scratch.path() / "cache").string(), "XDG_CONFIG_HOME=" + config.string()};
        if (recorded) {
            env.push_back("ALSOFT_CONF=" + (scratch.path() / "alsoft.conf").string());
            env.push_back("ALSOFT_LOGLEVEL=0");
        }
        Played played;
        {
            // A player's song gets new chances each play, and now and then a boss that falls to a presser
            // who never steers before the presses measured here are over: one seed, whose boss outlasts
            // the ten circles, makes every play the same fight.
            GameProcess game({"--seed", "1"}, {}, game_dir.string(), env);
            const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
            EXPECT_TRUE(found) << game.err();
            if (!found) {
                return played;
            }
            const Window window = *found;
            for (int i = 0; i < 100 && x.capture(window).count(40, 352, 360, 400, is_white) < 50; ++i) {
                std::this_thread::sleep_for(50ms);
            }
            x.move_pointer(window, 200, 400);
            x.click(1);
            EXPECT_TRUE(x.wait_for_title(window, "Zyndra - Song Select", 20s));
            // The library's first row lies under the three built-in songs: centred at y 3 x 128 + 64.
            if (recorded) {
                x.move_pointer(window, 1200, 448);
                x.click(1);
                EXPECT_TRUE(x.wait_for_title(window, "Zyndra - Steady - Zyndra", 20s));
                std::this_thread::sleep_for(3s);
            } else {
                ChildProcess autoplay("python3",
                                      {ZYNDRA_AUTOPLAY, "--window", std::to_string(window), "--beatmap",
                                       beatmap.string(), "--click", "1200", "448", "--no-steering", "--dump",
                                       ZYNDRA_BEATMAP_DUMP},
                                      {}, game_dir.string());
                EXPECT_EQ(autoplay.wait_exit(60s), 0) << autoplay.out() << autoplay.err();
                played.log = autoplay.out();
            }
            x.close_window(window);
            EXPECT_EQ(game.wait_exit(10s), 0);
            // The game's own lines say how the song ended.
            played.log += game.out() + game.err();
        }
        std::ifstream lines(judgements);
        double at = 0.0, due = 0.0, error = 0.0;
        std::string grade;
        while (lines >> at >> due >> error >> grade) {
            played.errors.push_back(error);
        }
        SF_INFO info{};
        SNDFILE* file = recorded ? sf_open(capture.c_str(), SFM_READ, &info) : nullptr;
        EXPECT_EQ(file != nullptr, recorded);
        if (file != nullptr) {
            std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
            sf_readf_float(file, samples.data(), info.frames);
            sf_close(file);
            const size_t block = static_cast<size_t>(info.samplerate / 100 * info.channels);
            std::vector<double> levels;
            for (size_t b = 0; b + block <= samples.size(); b += block) {
                double sum = 0.0;
                for (size_t i = b; i < b + block; ++i) {
                    sum += static_cast<double>(samples[i]) * samples[i];
                }
                levels.push_back(std::sqrt(sum / static_cast<double>(block)));
            }
            std::sort(levels.begin(), levels.end());
            played.music_level = levels.empty() ? 0.0 : levels[levels.size() * 9 / 10];
        }
        return played;
    }

    // The middle judged error: a few presses the autoplayer sends late while the machine is busy (the
    // sanitizer pass) do not move it, as they move the mean.
    static double median(std::vector<double> values)
    {
        if (values.empty()) {
            return 0.0;
        }
        const auto middle = values.begin() + static_cast<long>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    }

    ScratchDir scratch;
    const fs::path game_dir = [this] {
        const fs::path dir = scratch.path() / "game";
        fs::create_directories(dir);
        return dir;
    }();
    fs::path beatmap;
    XDisplay x;
};

TEST_F(OptionsPlayedTest, AnOffsetOfFiftyIsJudgedAndHalfTheMusicVolumeIsHeard)
{
    const Played plain = play("", false);
    const Played offset = play("[audio]\noffset_ms = 50\n", false);
    ASSERT_GE(plain.errors.size(), 8u) << plain.log;
    ASSERT_GE(offset.errors.size(), 8u) << offset.log;
    EXPECT_NEAR(median(offset.errors) - median(plain.errors), -50.0, 5.0)
        << "median judged error " << median(plain.errors) << " ms, then " << median(offset.errors) << " ms";

    // The song's tone is 0.3 peak on both channels, 0.212 root mean square; the effects are off, so the
    // recording holds the music alone.
    const Played quiet = play("[audio]\neffects_volume = 0\nmusic_volume = 50\n", true);
    EXPECT_NEAR(quiet.music_level, 0.5 * 0.3 / std::sqrt(2.0), 0.01);
}

TEST_F(OptionsPlayedTest, ADamagedSettingsFileIsReportedAndTheGameStarts)
{
    const fs::path file = scratch.path() / "config" / "zyndra" / "settings.toml";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[audio]\nmaster_volume = \"very\"\n[keys\n";
    GameProcess game({}, {}, game_dir.string(), {"XDG_CONFIG_HOME=" + (scratch.path() / "config").string()});
    const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(found) << game.err();
    x.close_window(*found);
    EXPECT_EQ(game.wait_exit(10s), 0);
    EXPECT_NE(game.err().find(file.string() + ": line 3"), std::string::npos) << game.err();
}

} // namespace
