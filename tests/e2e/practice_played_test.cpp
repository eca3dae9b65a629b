// Practice through the real game, heard through OpenAL Soft's wave writer. A song of the player's library
// whose every second is a tone of its own (so the recording says which moment of the song is heard) is
// played at 1.50x, chosen in song select with `]`, by the autoplayer pressing each circle at its time
// divided by the rate: the presses are judged on time, the song's seconds come 1.5 times as fast, each at
// its own pitch, and the scores row says 1.5. Then a section marked in song select while the preview plays
// (Shift+[ and Shift+]) is played on repeat: the same seconds of the song come back.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "player_files/scores_database.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"
#include "support/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int song_seconds = 24;
constexpr int sample_rate = 44100;

// The tone of the song's second k: far enough apart that a window of a tenth of a second tells them apart.
double tone_of_second(int k) { return 400.0 + 25.0 * k; }

// Goertzel's single-bin energy of a frequency in a run of mono samples.
double energy(const std::vector<float>& mono, size_t from, size_t count, double frequency, int rate)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + count && i < mono.size(); ++i) {
        const double s0 = mono[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (static_cast<double>(count) * static_cast<double>(count));
}

struct Recording {
    std::vector<float> mono;
    int rate = 0;
};

Recording read_recording(const fs::path& file)
{
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    Recording recording;
    if (sound == nullptr) {
        return recording;
    }
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);
    recording.rate = info.samplerate;
    for (size_t f = 0; f < static_cast<size_t>(info.frames); ++f) {
        recording.mono.push_back(samples[f * static_cast<size_t>(info.channels)]);
    }
    return recording;
}

// Which second of the song each tenth of a second of the recording holds (-1: none of them, or silence).
std::vector<int> seconds_heard(const Recording& recording)
{
    std::vector<int> heard;
    const auto window = static_cast<size_t>(recording.rate / 10);
    for (size_t at = 0; at + window <= recording.mono.size(); at += window) {
        int best = -1;
        double best_energy = 1e-4; // a whisper is no tone
        for (int k = 0; k < song_seconds; ++k) {
            const double e = energy(recording.mono, at, window, tone_of_second(k), recording.rate);
            if (e > best_energy) {
                best_energy = e;
                best = k;
            }
        }
        heard.push_back(best);
    }
    return heard;
}

class PracticePlayedTest : public testing::Test {
protected:
    PracticePlayedTest()
    {
        link_game_files(game_dir);
        const fs::path set = scratch.path() / "data" / "zyndra" / "songs" / "Steps";
        fs::create_directories(set);
        // Each second its own tone, at a steady 0.3.
        SF_INFO info{};
        info.samplerate = sample_rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open((set / "steps.wav").c_str(), SFM_WRITE, &info);
        std::vector<float> frames;
        for (int f = 0; f < song_seconds * sample_rate; ++f) {
            const double t = static_cast<double>(f) / sample_rate;
            const auto v =
                static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * tone_of_second(f / sample_rate) * t));
            frames.push_back(v);
            frames.push_back(v);
        }
        sf_writef_float(out, frames.data(), song_seconds * sample_rate);
        sf_close(out);
        // Twelve circles a second and a half apart from 2 s; the preview from 8 s.
        std::ofstream map(set / "steps.osu");
        map << "osu file format v14\n\n[General]\nAudioFilename: steps.wav\nPreviewTime: 8000\n\n[Metadata]\n"
               "Title:Steps\nArtist:Zyndra\nVersion:Practice\n\n[Difficulty]\nOverallDifficulty:8\n\n[HitObjects]\n";
        const char* places[] = {"0,192", "256,0", "512,192", "256,384"};
        for (int i = 0; i < 12; ++i) {
            map << places[i % 4] << "," << 2000 + 1500 * i << ",1,0\n";
        }
        beatmap = set / "steps.osu";
        std::ofstream(scratch.path() / "alsoft.conf")
            << "[general]\ndrivers = wave\n[wave]\nfile = " << capture.string() << "\n";
    }

    std::vector<std::string> environment() const
    {
        return {"ZYNDRA_JUDGEMENT_LOG=" + judgements.string(),
                "XDG_DATA_HOME=" + (scratch.path() / "data").string(),
                "XDG_CACHE_HOME=" + (scratch.path() / "cache").string(),
                "XDG_CONFIG_HOME=" + (scratch.path() / "config").string(),
                "ALSOFT_CONF=" + (scratch.path() / "alsoft.conf").string(),
                "ALSOFT_LOGLEVEL=0"};
    }

    // The map's latest play in the scores.
    PlayRow latest_play()
    {
        ScoresDatabase scores(scratch.path() / "data" / "zyndra" / "scores.db");
        const std::vector<PlayRow> plays = scores.latest_plays(beatmap_md5(beatmap).value_or(""), 1);
        return plays.empty() ? PlayRow{} : plays.front();
    }

    ScratchDir scratch;
    const fs::path game_dir = [this] {
        const fs::path dir = scratch.path() / "game";
        fs::create_directories(dir);
        return dir;
    }();
    fs::path beatmap;
    const fs::path capture = scratch.path() / "capture.wav";
    const fs::path judgements = scratch.path() / "judgements.txt";
    XDisplay x;
};

TEST_F(PracticePlayedTest, AtOneAndAHalfTheSongIsJudgedOnTimeAndHeardFasterAtItsPitch)
{
    std::string log;
    {
        // A seed whose boss outlasts a presser who never steers, so that the song plays to its end.
        GameProcess game({"--seed", "1"}, {}, game_dir.string(), environment());
        const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
        ASSERT_TRUE(found) << game.err();
        const Window window = *found;
        ASSERT_TRUE(open_song_select(x, window));
        // The rate a step at a time, ten steps up: 1.50x.
        for (int i = 0; i < 10; ++i) {
            x.tap_key("bracketright");
            std::this_thread::sleep_for(50ms);
        }
        ChildProcess autoplay("python3",
                              {ZYNDRA_AUTOPLAY, "--window", std::to_string(window), "--beatmap", beatmap.string(),
                               "--click", "1200", "448", "--library", "--no-steering", "--rate", "1.5", "--dump",
                               ZYNDRA_BEATMAP_DUMP},
                              {}, game_dir.string());
        EXPECT_EQ(autoplay.wait_exit(60s), 0) << autoplay.out() << autoplay.err();
        // The music's last seconds play out after the last circle.
        std::this_thread::sleep_for(3s);
        x.close_window(window);
        EXPECT_EQ(game.wait_exit(10s), 0);
        log = autoplay.out() + game.out() + game.err();
    }
    // Judged where they were pressed: on time, the song's clock following the music as heard.
    std::ifstream lines(judgements);
    double at = 0.0, due = 0.0, error = 0.0;
    std::string grade;
    std::vector<double> errors;
    int perfect = 0;
    while (lines >> at >> due >> error >> grade) {
        errors.push_back(error);
        perfect += grade == "perfect" ? 1 : 0;
    }
    ASSERT_GE(errors.size(), 6u) << log;
    EXPECT_GE(perfect, static_cast<int>(errors.size()) * 8 / 10) << log;
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors.back() - errors.front(), 80.0) << "the spread of the judged presses";

    // Each second of the song is heard for two thirds of a second, at its own tone: second k first heard
    // (k - 2) / 1.5 s after second 2 (within 2 %, and a tenth of a second of the windows), up to the
    // fight's end or the music's.
    const Recording recording = read_recording(capture);
    ASSERT_GT(recording.rate, 0);
    const std::vector<int> heard = seconds_heard(recording);
    std::vector<double> first_heard(song_seconds, -1.0);
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heard[i] >= 0 && first_heard[static_cast<size_t>(heard[i])] < 0.0) {
            first_heard[static_cast<size_t>(heard[i])] = static_cast<double>(i) / 10.0;
        }
    }
    int last = 0;
    for (int k = 0; k < song_seconds; ++k) {
        last = first_heard[static_cast<size_t>(k)] >= 0.0 ? k : last;
    }
    ASSERT_GE(first_heard[2], 0.0) << log;
    ASSERT_GE(last, 12) << "the song was heard to its 12th second at least\n" << log;
    const double pace = (first_heard[static_cast<size_t>(last)] - first_heard[2]) / (last - 2);
    EXPECT_NEAR(pace, 1.0 / 1.5, 0.02 / 1.5 + 0.2 / (last - 2)) << "seconds of the recording per second of the song";
    // The strongest frequency in the middle of second 10 is its tone, not 1.5 times it.
    const auto middle = static_cast<size_t>((first_heard[10] + 0.3) * recording.rate);
    double strongest = 0.0, strongest_energy = 0.0;
    for (double f = 300.0; f <= 1600.0; f += 2.0) {
        if (const double e =
                energy(recording.mono, middle, static_cast<size_t>(recording.rate / 10), f, recording.rate);
            e > strongest_energy) {
            strongest_energy = e;
            strongest = f;
        }
    }
    EXPECT_NEAR(strongest, tone_of_second(10), 0.02 * tone_of_second(10));
    std::printf("%zu presses judged, %d perfect, spread %.1f ms; heard to second %d, %.3f s a second; second 10 "
                "strongest at %.0f Hz\n",
                errors.size(), perfect, errors.back() - errors.front(), last, pace, strongest);

    const PlayRow row = latest_play();
    EXPECT_EQ(row.practice.rate_percent, 150);
    EXPECT_FALSE(row.practice.section);
}

TEST_F(PracticePlayedTest, ASectionMarkedOnThePreviewComesBackAgainAndAgain)
{
    {
        GameProcess game({"--seed", "1"}, {}, game_dir.string(), environment());
        const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
        ASSERT_TRUE(found) << game.err();
        const Window window = *found;
        ASSERT_TRUE(open_song_select(x, window));
        // The library's row selected: its preview plays from 8 s, a quarter second after.
        x.move_pointer(window, 1200, 448);
        std::this_thread::sleep_for(1500ms);
        x.key("Shift_L", true);
        x.tap_key("bracketleft");
        x.key("Shift_L", false);
        std::this_thread::sleep_for(3s);
        x.key("Shift_L", true);
        x.tap_key("bracketright");
        x.key("Shift_L", false);
        std::this_thread::sleep_for(200ms);
        x.click(1);
        EXPECT_TRUE(x.wait_for_title(window, "Zyndra - Steps - Zyndra", 20s));
        // The lead-in and four times round a section of about 3 s.
        std::this_thread::sleep_for(22s);
        x.close_window(window);
        EXPECT_EQ(game.wait_exit(10s), 0);
    }
    const PlayRow row = latest_play();
    ASSERT_TRUE(row.practice.section);
    const SongSection section = *row.practice.section;
    // Marked where the preview was heard: from about 9 s, for about 3 s.
    EXPECT_NEAR(section.start_ms, 9250, 1000);
    EXPECT_NEAR(section.end_ms - section.start_ms, 3000, 1000);

    // The section's seconds are heard, then its lead-in's, again and again; nothing past its end.
    const std::vector<int> heard = seconds_heard(read_recording(capture));
    const int first = std::max(0, (section.start_ms - 2000) / 1000);
    const int last = section.end_ms / 1000;
    // What song select's preview left in the recording (from 8 s on) is passed over: the song starts at the
    // section's lead-in, before it.
    const auto started = std::find(heard.begin(), heard.end(), first);
    std::string heard_text;
    for (const int k : heard) {
        heard_text += (heard_text.empty() ? "" : " ") + std::to_string(k);
    }
    ASSERT_NE(started, heard.end()) << "section " << section.start_ms << "-" << section.end_ms << " ms: second "
                                    << first << " never heard in the seconds heard, a tenth of a second each: "
                                    << heard_text;
    int comebacks = 0;
    int previous = first;
    for (auto k = started; k != heard.end(); ++k) {
        if (*k < 0) {
            continue;
        }
        if (*k < previous) {
            ++comebacks;
            EXPECT_EQ(*k, first) << "each time round, back to the lead-in's first second";
        }
        EXPECT_LE(*k, last) << "never past the section's end";
        previous = *k;
    }
    EXPECT_GE(comebacks, 3) << "the section came round again and again";
    std::printf("section %d-%d ms, back to second %d %d times\n", section.start_ms, section.end_ms, first, comebacks);
}

} // namespace
