// A song played to a win from outside, the way a player would: tools/autoplay.py presses each circle's
// key on time and steers by looking at the screen, while OpenAL Soft's wave writer records what the game
// mixes. Checked: the result on the screen, the way back through the menus, and in the recording the
// song's own music, untouched, with a grade sound right after each press.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "support/game_process.h"
#include "support/png_file.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/x_display.h"

using namespace std::chrono_literals;

namespace {

constexpr int rate = 44100;
constexpr size_t block = rate / 100; // 10 ms
const std::string song_dir = "data/songs/BlendS/";
const std::string beatmap_name = "Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu";

// The grade sounds (tools/make_effect_sounds.cpp): PERFECT is C6 and, 55 ms later, G6; GOOD is one E5.
constexpr float c6 = 1046.5f;
constexpr float g6 = 1568.f;
constexpr float e5 = 659.25f;

size_t frames_of(double ms) { return static_cast<size_t>(ms * rate / 1000.0); }

struct SoundFile {
    SF_INFO info{};
    std::vector<float> samples; // interleaved
};

std::optional<SoundFile> read_sound_file(const std::filesystem::path& path)
{
    SoundFile file;
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &file.info);
    if (handle == nullptr) {
        return std::nullopt;
    }
    file.samples.resize(static_cast<size_t>(file.info.frames) * static_cast<size_t>(file.info.channels));
    file.info.frames = sf_readf_float(handle, file.samples.data(), file.info.frames);
    file.samples.resize(static_cast<size_t>(file.info.frames) * static_cast<size_t>(file.info.channels));
    sf_close(handle);
    return file;
}

std::vector<float> mono(const std::vector<float>& stereo)
{
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    return out;
}

// Root mean square of each 10 ms block.
std::vector<double> envelope(const std::vector<float>& samples)
{
    std::vector<double> out(samples.size() / block);
    for (size_t b = 0; b < out.size(); ++b) {
        double sum = 0.0;
        for (size_t i = b * block; i < (b + 1) * block; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        out[b] = std::sqrt(sum / block);
    }
    return out;
}

// Pearson correlation of two runs of n values.
double pearson(const double* a, const double* b, size_t n)
{
    double mean_a = 0.0, mean_b = 0.0;
    for (size_t i = 0; i < n; ++i) {
        mean_a += a[i];
        mean_b += b[i];
    }
    mean_a /= static_cast<double>(n);
    mean_b /= static_cast<double>(n);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// How well a run of n samples follows another: their normalized correlation (1 when one is a positive
// multiple of the other) and the least-squares factor from b to a.
struct Match {
    double correlation = 0.0;
    double gain = 0.0;
};
Match match(const float* a, const float* b, size_t n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    if (aa <= 0.0 || bb <= 0.0) {
        return {};
    }
    return {ab / std::sqrt(aa * bb), ab / bb};
}

// The capture frame where the song's frame 0 lies: the song's 10 ms envelope over [from, to) is slid along
// the capture's, then the best block is refined frame by frame over the first two seconds of the stretch.
struct Alignment {
    size_t offset = 0;
    double envelope_correlation = 0.0;
};
Alignment align(const std::vector<float>& capture, const std::vector<float>& song, size_t from, size_t to)
{
    const std::vector<double> capture_envelope = envelope(capture);
    const std::vector<double> song_envelope = envelope(song);
    const size_t first = from / block, last = to / block;
    Alignment best;
    best.envelope_correlation = -2.0;
    size_t best_block = 0;
    for (size_t lag = 0; lag + last <= capture_envelope.size(); ++lag) {
        const double r = pearson(&capture_envelope[lag + first], &song_envelope[first], last - first);
        if (r > best.envelope_correlation) {
            best.envelope_correlation = r;
            best_block = lag;
        }
    }
    const size_t span = std::min(to - from, frames_of(2000));
    double best_fine = -2.0;
    const size_t low = best_block * block > 2 * block ? best_block * block - 2 * block : 0;
    for (size_t offset = low; offset <= best_block * block + 2 * block && offset + from + span <= capture.size();
         ++offset) {
        const double r = match(&capture[offset + from], &song[from], span).correlation;
        if (r > best_fine) {
            best_fine = r;
            best.offset = offset;
        }
    }
    return best;
}

// "<song time in ms> <key> <hit time>" per press, as the autoplayer prints them: the presses' times.
std::vector<double> press_times(const std::string& autoplay_output)
{
    std::vector<double> times;
    std::istringstream lines(autoplay_output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        double ms = 0.0;
        std::string key;
        if (fields >> ms >> key && key.size() == 1 && std::string("jikl").find(key) != std::string::npos) {
            times.push_back(ms);
        }
    }
    return times;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

bool is_white(const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool is_boss_bar_pink(const Rgb& p) { return p[0] > 150 && p[1] < 120 && p[2] > 100; }

// The result (YOU WIN or YOU LOSE, the final score, the hint): three lines of text mid-screen.
int result_text_pixels(const Screenshot& shot) { return shot.count(450, 430, 1150, 560, is_white); }

// Columns of the boss's health bar at the top centre (three pink pixels or more): it shrinks about its
// centre, from 465 such columns at full health.
int boss_bar_columns(const Screenshot& shot)
{
    int columns = 0;
    for (int x = 450; x < 1150; ++x) {
        columns += shot.count(x, 0, x + 1, 24, is_boss_bar_pink) >= 3 ? 1 : 0;
    }
    return columns;
}

void save_png(const Screenshot& shot, const std::filesystem::path& path)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(shot.pixels.size() * 3);
    for (const Rgb& p : shot.pixels) {
        for (int c : p) {
            bytes.push_back(static_cast<unsigned char>(c));
        }
    }
    write_png(path.string(), shot.width, shot.height, 3, bytes);
}

class PlayedSongTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The scratch folder goes with the test: on a failure, what it holds is kept for a look.
        if (HasFailure()) {
            const std::filesystem::path keep =
                std::filesystem::temp_directory_path() / ("zyndra-played-song-" + std::to_string(getpid()));
            std::filesystem::create_directories(keep);
            for (const char* name : {"result.png", "capture.wav", "autoplay.txt", "game.txt"}) {
                std::error_code ignored;
                std::filesystem::copy_file(folder.path() / name, keep / name,
                                           std::filesystem::copy_options::overwrite_existing, ignored);
            }
            std::cout << "The result screenshot, the captured audio and the logs are kept in " << keep << "\n";
        }
    }

    ScratchDir folder;
    XDisplay x;
};

TEST_F(PlayedSongTest, AutoplayedSongIsWonWithTheMusicAndAGradeSoundAfterEachPress)
{
    link_game_files(folder.path());
    std::ofstream(folder.path() / "alsoft.conf")
        << "[general]\ndrivers = wave\n[wave]\nfile = " << (folder.path() / "capture.wav").string() << "\n";
    // The autoplayer reads how its presses were judged, to press when the beats are heard, as a player
    // would: the output's buffering delays the music the circles follow.
    const std::filesystem::path judgements = folder.path() / "judgements.txt";
    GameProcess game({}, {}, folder.path().string(),
                     {"ALSOFT_CONF=" + (folder.path() / "alsoft.conf").string(), "ALSOFT_LOGLEVEL=0",
                      "ZYNDRA_JUDGEMENT_LOG=" + judgements.string()});
    const auto found = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(found) << "no window; stderr: " << game.err();
    const Window window = *found;
    ASSERT_TRUE(game.wait_for_output("blends_background", 10s)) << game.out();
    // The menu takes clicks once it has drawn a frame with its labels ("Song Select" in the box at y 400).
    for (int i = 0; i < 100 && x.capture(window).count(40, 352, 360, 400, is_white) < 50; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    x.move_pointer(window, 200, 400);
    x.click(1);
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Song Select", 20s)) << x.title(window);

    // The autoplayer starts the song from its box (the first, centred at (1200, 64)) and plays it.
    const std::string beatmap = (folder.path() / song_dir / beatmap_name).string();
    ChildProcess autoplay("python3",
                          {ZYNDRA_AUTOPLAY, "--window", std::to_string(window), "--beatmap", beatmap, "--click", "1200",
                           "64", "--dump", ZYNDRA_BEATMAP_DUMP, "--judgement-log", judgements.string()},
                          {}, folder.path().string());
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    std::optional<int> autoplay_status;
    while (!autoplay.exited() && std::chrono::steady_clock::now() < deadline) {
        autoplay_status = autoplay.wait_exit(200ms);
        game.out(); // keeps the game's pipe drained
    }
    std::ofstream(folder.path() / "autoplay.txt") << autoplay.out() << autoplay.err();
    ASSERT_TRUE(autoplay.exited()) << "the autoplayer was still playing after 150 s:\n" << autoplay.out();
    EXPECT_EQ(autoplay_status, 0) << autoplay.err();
    EXPECT_EQ(x.title(window), "Zyndra - Blend S - Zyndra Sound Lab");
    ASSERT_NE(autoplay.out().find("autoplay: the result is showing"), std::string::npos)
        << "the song ended without a result on the screen:\n"
        << autoplay.out() << autoplay.err();

    // The result, and a win: the boss's health bar is (nearly) empty. The last shot may take the boss's
    // health a little below zero (at most a tenth of it), which shows as a sliver.
    Screenshot shot;
    for (int i = 0; i < 100; ++i) {
        shot = x.capture(window);
        if (result_text_pixels(shot) > 3000) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    save_png(shot, folder.path() / "result.png");
    EXPECT_GT(result_text_pixels(shot), 3000) << "no result text on the screen";
    const int bar = boss_bar_columns(shot);
    EXPECT_LT(bar, 60) << "the boss's health bar still spans " << bar << " columns: not a win";
    std::cout << "the boss's health bar spans " << bar << " columns on the result\n";

    // SPACE goes on to the song's results, Enter to a new song select, "Back" to the main menu, and closing
    // the window ends the game.
    x.tap_key("space");
    ASSERT_TRUE(through_results_to_song_select(x, window)) << x.title(window);
    x.move_pointer(window, 200, 850);
    x.click(1);
    ASSERT_TRUE(x.wait_for_title(window, "Zyndra - Main Menu", 20s)) << x.title(window);
    x.close_window(window);
    EXPECT_EQ(game.wait_exit(20s), 0) << game.err();
    std::ofstream(folder.path() / "game.txt") << game.out() << "\n-- stderr --\n" << game.err();

    // The recording holds the level's audio from the moment its device opened until the level ended.
    const auto analysis_start = std::chrono::steady_clock::now();
    const auto capture = read_sound_file(folder.path() / "capture.wav");
    ASSERT_TRUE(capture) << "no capture.wav: " << sf_strerror(nullptr);
    EXPECT_EQ(capture->info.samplerate, rate);
    ASSERT_EQ(capture->info.channels, 2);
    EXPECT_EQ(capture->info.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
    const auto song = read_sound_file(std::filesystem::path(ZYNDRA_RUN_DIR) / song_dir / "BlendS.wav");
    ASSERT_TRUE(song);
    ASSERT_EQ(song->info.samplerate, rate);
    ASSERT_EQ(song->info.channels, 2);

    // (a) The music: before the first circle nothing else sounds, so there the recording is the song's
    // own file, as it is at full health with the distortion and the reverb bypassed.
    const std::vector<double> presses = press_times(autoplay.out());
    ASSERT_GE(presses.size(), 8u) << autoplay.out();
    ASSERT_GT(presses.front(), 5000.0);
    const size_t stretch_from = frames_of(200), stretch_to = frames_of(presses.front() - 400);
    const Alignment aligned = align(mono(capture->samples), mono(song->samples), stretch_from, stretch_to);
    const size_t offset = aligned.offset;
    ASSERT_LE(offset + stretch_to, capture->samples.size() / 2);
    const Match music = match(&capture->samples[2 * (offset + stretch_from)], &song->samples[2 * stretch_from],
                              2 * (stretch_to - stretch_from));
    EXPECT_GT(aligned.envelope_correlation, 0.8);
    EXPECT_GT(music.correlation, 0.99) << "the music is not the song's own";
    EXPECT_NEAR(music.gain, 1.0, 0.1) << "the music plays louder or softer than its file";

    // The music stops when the boss falls (the level pauses it): from there on the recording no longer
    // follows the song, block by block.
    const size_t capture_frames = capture->samples.size() / 2, song_frames = song->samples.size() / 2;
    size_t music_end = std::min(capture_frames - offset, song_frames);
    int unmatched_run = 0;
    for (size_t b = frames_of(presses.front()) / block; (b + 1) * block <= music_end; ++b) {
        const Match m = match(&capture->samples[2 * (offset + b * block)], &song->samples[2 * b * block], 2 * block);
        unmatched_run = m.gain < 0.5 ? unmatched_run + 1 : 0;
        if (unmatched_run == 20) {
            music_end = (b - 19) * block;
            break;
        }
    }

    // (b) The timing sounds: what is left once the music is taken away.
    std::vector<float> residual(2 * music_end);
    for (size_t i = 0; i < residual.size(); ++i) {
        residual[i] = capture->samples[2 * offset + i] - static_cast<float>(music.gain) * song->samples[i];
    }
    const auto slice = [&](size_t from, size_t to) {
        to = std::min(to, music_end);
        from = std::min(from, to);
        return std::vector<float>(residual.begin() + static_cast<long>(2 * from),
                                  residual.begin() + static_cast<long>(2 * to));
    };
    std::vector<double> played;
    for (double p : presses) {
        if (frames_of(p + 300) < music_end) {
            played.push_back(p);
        }
    }
    ASSERT_GE(played.size(), 8u) << "the music ended " << static_cast<double>(music_end) / rate << " s into the song";

    // A grade sound's start in the recording, and the energy of its notes: the first 50 ms, and 60 to 110 ms
    // after the start.
    struct Notes {
        size_t onset = 0;
        double c6_first = 0.0, e5_first = 0.0, g6_second = 0.0, c6_second = 0.0;
    };
    std::vector<double> bursts, quiet;
    int perfect = 0, good = 0;
    std::ostringstream table;
    for (size_t i = 0; i < played.size(); ++i) {
        // The mixer starts the music and each sound on its next period (about 23 ms), so a sound may
        // show up that much before its press on the music's timeline.
        const size_t at = frames_of(played[i] - 30);
        bursts.push_back(rms(slice(at, at + frames_of(250))));
        if (i + 1 < played.size() && played[i + 1] - played[i] >= 650) {
            quiet.push_back(rms(slice(frames_of(played[i] + 500), frames_of(played[i + 1] - 50))));
        }
        // The sound starts within a frame or two of the press, maybe while another one (a hit) still
        // rings: its start is where its first note is strongest.
        Notes notes;
        for (size_t onset = at; onset < at + frames_of(200); onset += frames_of(2)) {
            const std::vector<float> first = slice(onset, onset + frames_of(50));
            const double c6_first = tone_energy(first, c6), e5_first = tone_energy(first, e5);
            if (c6_first + e5_first > notes.c6_first + notes.e5_first) {
                const std::vector<float> second = slice(onset + frames_of(60), onset + frames_of(110));
                notes = {onset, c6_first, e5_first, tone_energy(second, g6), tone_energy(second, c6)};
            }
        }
        const auto [onset, c6_first, e5_first, g6_second, c6_second] = notes;
        const double onset_ms =
            (static_cast<double>(onset) - static_cast<double>(frames_of(played[i]))) * 1000.0 / rate;
        table << played[i] << " ms: onset " << std::showpos << onset_ms << std::noshowpos << " ms, C6 " << c6_first
              << ", E5 " << e5_first << ", then G6 " << g6_second << ", C6 " << c6_second << "\n";
        // Measured: PERFECT gives C6 about 1e-3 and E5 below 1e-6, then G6 about 2e-3 over C6 about 1e-4;
        // GOOD gives E5 about 4e-3 and C6 below 1e-6.
        const bool is_perfect =
            c6_first > 1e-4 && c6_first > 30 * e5_first && g6_second > 1e-4 && g6_second > 3 * c6_second;
        const bool is_good = e5_first > 1e-4 && e5_first > 30 * c6_first;
        perfect += is_perfect ? 1 : 0;
        good += is_good ? 1 : 0;
    }
    const double burst_level = median(bursts), quiet_level = median(quiet);
    std::cout << "music: offset " << static_cast<double>(offset) / rate << " s, correlation " << music.correlation
              << ", gain " << music.gain << ", envelope correlation " << aligned.envelope_correlation << "; it stops "
              << static_cast<double>(music_end) / rate << " s into the song\n"
              << played.size() << " presses before the win: bursts " << burst_level << " rms, between them "
              << quiet_level << " rms (" << quiet.size() << " gaps); " << perfect << " perfect, " << good << " good\n"
              << table.str();
    EXPECT_GT(burst_level, 0.02) << "no sound after the presses";
    EXPECT_LT(quiet_level, 0.1 * burst_level) << "the sounds do not follow the presses";
    EXPECT_GE(perfect + good, static_cast<int>(played.size() * 3 / 4)) << table.str();
    EXPECT_GT(perfect, 0) << table.str();
    std::cout << "analysis: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - analysis_start).count() << " s\n";
}

} // namespace
