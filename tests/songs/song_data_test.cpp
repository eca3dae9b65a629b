// The shipped songs in data/songs/: every beatmap reads with the game's reader and through beatmap-dump,
// names the audio file beside it and fits that music (inside its length, on its tempo grid, every
// object on a sound the mix really makes); the audio is in the form the game loads, unclipped; the
// charts are playable and the fights winnable; and the composer reproduces every file byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include "beatmap/beat_timeline.h"
#include "beatmap/beatmap_reader.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"

namespace {

namespace fs = std::filesystem;

struct ShippedSong {
    const char* folder; // under data/songs/
    const char* audio;
    const char* beatmap;
    const char* title; // the song-select label
    const char* version;
    float boss_health_rate;
    int min_gap_ms; // closest two objects may come
};

const ShippedSong shipped[] = {
    {"BlendS", "BlendS.wav", "Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu", "Blend S", "Easy", 1.0f, 250},
    {"704213 Zyndra Sound Lab - Marble Soda", "Marble Soda.wav",
     "Zyndra Sound Lab - Marble Soda (Zyndra Charts) [Normal].osu", "Marble Soda", "Normal", 1.5f, 180},
    {"PokemonTheme", "00_poketv1open.mp3", "Zyndra Sound Lab - Pokemon Theme (Zyndra Charts) [Normal].osu",
     "Pokemon Theme", "Normal", 2.0f, 180},
};

const fs::path songs_dir = "data/songs";

fs::path beatmap_path(const ShippedSong& song) { return songs_dir / song.folder / song.beatmap; }
fs::path audio_path(const ShippedSong& song) { return songs_dir / song.folder / song.audio; }

// Read as the game reads it; the lines the reader echoes ([Events]) are kept off the test's output.
Beatmap read_beatmap(const ShippedSong& song)
{
    std::ifstream in(beatmap_path(song), std::ios::binary);
    StdCapture echo(1);
    Beatmap beatmap = parse_beatmap(in);
    echo.finish();
    return beatmap;
}

struct Audio {
    SF_INFO info{};
    std::vector<double> mono; // both channels averaged
    double peak = 0.0;
    double mean[2] = {0.0, 0.0};
    long length_ms() const { return static_cast<long>(info.frames * 1000 / std::max(1, info.samplerate)); }
};

// Decoded the way the game decodes it, through libsndfile.
Audio read_audio(const fs::path& path)
{
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (!file) {
        audio.info = {};
        return audio;
    }
    const int channels = audio.info.channels;
    std::vector<double> interleaved(static_cast<size_t>(audio.info.frames * channels));
    const sf_count_t frames = sf_readf_double(file, interleaved.data(), audio.info.frames);
    sf_close(file);
    audio.mono.resize(static_cast<size_t>(frames));
    for (sf_count_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            const double v = interleaved[static_cast<size_t>(f * channels + c)];
            sum += v;
            audio.peak = std::max(audio.peak, std::abs(v));
            if (c < 2)
                audio.mean[c] += v;
        }
        audio.mono[static_cast<size_t>(f)] = sum / channels;
    }
    for (double& m : audio.mean)
        m /= std::max<double>(1.0, static_cast<double>(frames));
    return audio;
}

// Short-time energy of the mix above about 800 Hz, as running sums so that any 5 ms window costs two
// look-ups. Up there a 5 ms window holds several cycles whatever their phase; every attack reaches
// it (a kick's click, a snare, a lead note), while the bass, which would make a short window's energy
// swing with its own cycle, is left out.
class OnsetMeter {
public:
    explicit OnsetMeter(const Audio& audio) : rate(audio.info.samplerate)
    {
        // Second-order Butterworth high-pass, by the bilinear transform.
        const double w = std::tan(std::numbers::pi * 800.0 / static_cast<double>(rate));
        const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * w + w * w);
        const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
        const double a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - std::numbers::sqrt2 * w + w * w) * norm;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        sums.push_back(0.0);
        for (double x : audio.mono) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sums.push_back(sums.back() + y * y);
        }
    }

    // The best ratio of the energy in the 5 ms after a moment to that in the 5 ms before it, over
    // the moments within `slack_ms` of `ms`.
    double rise(double ms, double slack_ms) const
    {
        const long window = rate / 200;
        const long centre = std::lround(ms * static_cast<double>(rate) / 1000.0);
        const long slack = std::lround(slack_ms * static_cast<double>(rate) / 1000.0);
        double best = 0.0;
        for (long at = centre - slack; at <= centre + slack; ++at) {
            if (at - window < 0 || at + window >= static_cast<long>(sums.size()))
                continue;
            const double after = sums[static_cast<size_t>(at + window)] - sums[static_cast<size_t>(at)];
            const double before = sums[static_cast<size_t>(at)] - sums[static_cast<size_t>(at - window)];
            best = std::max(best, after / (before + 1e-12));
        }
        return best;
    }

private:
    long rate;
    std::vector<double> sums;
};

int exit_status(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<char> file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The end of an object: a spinner is held to its end time (the reader keeps only the start).
int end_time(const ShippedSong& song, const HitObject& object)
{
    if (!(object.type & 8))
        return object.time;
    std::ifstream in(beatmap_path(song));
    const std::string prefix =
        std::to_string(object.x) + "," + std::to_string(object.y) + "," + std::to_string(object.time) + ",";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoi(split(line, ',').at(5));
    }
    return object.time;
}

TEST(SongData, BeatmapsReadAndNameTheirAudio)
{
    for (const ShippedSong& song : shipped) {
        SCOPED_TRACE(song.beatmap);
        std::ifstream in(beatmap_path(song));
        std::string first_line;
        ASSERT_TRUE(std::getline(in, first_line)) << "missing or empty";
        EXPECT_EQ(first_line, "osu file format v14");

        const Beatmap beatmap = read_beatmap(song);
        EXPECT_EQ(beatmap.generalInfo.audioFilename, song.audio);
        EXPECT_TRUE(fs::is_regular_file(audio_path(song)));
        EXPECT_EQ(beatmap.generalInfo.mode, 0);
        EXPECT_EQ(beatmap.metadata.title, song.title);
        EXPECT_EQ(beatmap.metadata.version, song.version);
        // The file is named as the format's community names them.
        EXPECT_EQ(beatmap.metadata.artist + " - " + beatmap.metadata.title + " (" + beatmap.metadata.creator + ") [" +
                      beatmap.metadata.version + "].osu",
                  song.beatmap);
        ASSERT_FALSE(beatmap.timingPoints.empty());
        EXPECT_TRUE(beatmap.timingPoints.front().uninherited);
        EXPECT_GT(beatmap.timingPoints.front().beatLength, 0.f);
        EXPECT_FALSE(beatmap.colours.empty());
        EXPECT_FALSE(beatmap.hitObjects.empty());

        // The one beatmap of its folder: a stale one beside it would be a second chart of the song.
        std::set<std::string> charts;
        for (const auto& entry : fs::directory_iterator(songs_dir / song.folder)) {
            if (entry.path().extension() == ".osu")
                charts.insert(entry.path().filename().string());
        }
        EXPECT_EQ(charts, std::set<std::string>{song.beatmap});

        const std::string dump =
            std::string("'") + ZYNDRA_BEATMAP_DUMP + "' '" + beatmap_path(song).string() + "' >/dev/null 2>&1";
        EXPECT_EQ(exit_status(dump), 0);
    }
}

TEST(SongData, AudioIsWhatTheGameLoads)
{
    for (const ShippedSong& song : shipped) {
        SCOPED_TRACE(song.audio);
        const Audio audio = read_audio(audio_path(song));
        ASSERT_GT(audio.info.frames, 0) << "missing or unreadable";
        EXPECT_EQ(audio.info.samplerate, 44100);
        EXPECT_EQ(audio.info.channels, 2);
        EXPECT_EQ(static_cast<sf_count_t>(audio.mono.size()), audio.info.frames) << "decodes short";
        EXPECT_GE(audio.length_ms(), 75000);
        EXPECT_LE(audio.length_ms(), 120000);
        EXPECT_LT(audio.peak, 0.99) << "clips";
        EXPECT_GT(audio.peak, 0.5) << "too quiet";
        EXPECT_LT(std::abs(audio.mean[0]), 0.002) << "DC offset";
        EXPECT_LT(std::abs(audio.mean[1]), 0.002) << "DC offset";
    }
}

// Playable: after the intro, inside the music, on the tempo grid, never too close, all four sides in
// use, some sliders and spinners; winnable only by playing: the perfect presses' damage (10 each)
// is well over the boss's health, which nothing else takes away.
TEST(SongData, ChartsArePlayableAndWinnable)
{
    double easy_density = 1e9, normal_density = 0.0;
    for (const ShippedSong& song : shipped) {
        SCOPED_TRACE(song.beatmap);
        const Beatmap beatmap = read_beatmap(song);
        const Audio audio = read_audio(audio_path(song));
        ASSERT_FALSE(beatmap.hitObjects.empty());
        ASSERT_FALSE(beatmap.timingPoints.empty());
        ASSERT_GT(audio.info.frames, 0);
        const TimingPoint& tempo = beatmap.timingPoints.front();
        const long length_ms = audio.length_ms();

        EXPECT_GE(beatmap.hitObjects.front().time, 2000) << "the intro is for listening";
        int sliders = 0, spinners = 0, previous_end = -1000000;
        int sides[5] = {};
        for (const HitObject& object : beatmap.hitObjects) {
            SCOPED_TRACE("object at " + std::to_string(object.time) + " ms");
            EXPECT_GE(object.time - previous_end, song.min_gap_ms);
            const int end = end_time(song, object);
            EXPECT_LT(end, length_ms) << "after the music";
            previous_end = end;
            // On a sixteenth of the tempo, to the rounding of whole milliseconds.
            const double sixteenths = (object.time - tempo.time) / (tempo.beatLength / 4.0);
            EXPECT_NEAR(sixteenths, std::round(sixteenths), 1.0 / (tempo.beatLength / 4.0));
            sliders += (object.type & 2) != 0;
            spinners += (object.type & 8) != 0;
            ++sides[beat_direction(object.x, object.y)];
        }
        EXPECT_GE(sliders, 2);
        EXPECT_GE(spinners, 1);
        const double count = static_cast<double>(beatmap.hitObjects.size());
        for (int side = 1; side <= 4; ++side) {
            EXPECT_GE(sides[side] / count, 0.1) << "side " << side << " hardly used";
            EXPECT_LE(sides[side] / count, 0.45) << "side " << side << " used for nearly everything";
        }

        const int boss_health = static_cast<int>(static_cast<float>(length_ms) * (song.boss_health_rate / 1000.f));
        const int perfect_damage = 10 * static_cast<int>(beatmap.hitObjects.size());
        EXPECT_GE(perfect_damage, 3 * boss_health);

        const double density = count / (static_cast<double>(length_ms) / 1000.0);
        if (std::string(song.version) == "Easy")
            easy_density = std::min(easy_density, density);
        else
            normal_density = std::max(normal_density, density);
    }
    EXPECT_GT(normal_density, 1.3 * easy_density) << "Normal is not busier than Easy";
}

// Every object sits on a sound: the mix gets clearly louder within 5 ms of its time. The same check
// 20 ms off the charted times nearly always fails, which shows that it tells a real onset from the
// notes ringing around it.
TEST(SongData, EveryObjectIsOnAnOnsetOfTheMusic)
{
    constexpr double clear_rise = 2.5;
    for (const ShippedSong& song : shipped) {
        SCOPED_TRACE(song.audio);
        const Beatmap beatmap = read_beatmap(song);
        const Audio audio = read_audio(audio_path(song));
        ASSERT_GT(audio.info.frames, 0);
        ASSERT_FALSE(beatmap.hitObjects.empty());
        const OnsetMeter meter(audio);
        size_t off_onset_passes = 0;
        for (const HitObject& object : beatmap.hitObjects) {
            EXPECT_GE(meter.rise(object.time, 5.0), clear_rise) << "no onset at " << object.time << " ms";
            for (double shift : {-20.0, 20.0}) {
                off_onset_passes += meter.rise(object.time + shift, 5.0) >= clear_rise;
            }
        }
        EXPECT_LT(off_onset_passes, 2 * beatmap.hitObjects.size() / 10) << "the onset check passes almost anywhere";
    }
}

// No clock and fixed seeds: a second run writes the same bytes, the MP3 encoder's included.
TEST(SongData, ComposerReproducesTheShippedFiles)
{
    const ScratchDir out;
    ASSERT_EQ(exit_status(std::string("'") + ZYNDRA_COMPOSE_SONGS + "' '" + out.path().string() + "' >/dev/null"), 0);
    for (const ShippedSong& song : shipped) {
        for (const char* name : {song.audio, song.beatmap}) {
            SCOPED_TRACE(name);
            const std::vector<char> installed = file_bytes(songs_dir / song.folder / name);
            ASSERT_FALSE(installed.empty());
            EXPECT_TRUE(installed == file_bytes(out.path() / song.folder / name)) << "bytes differ";
        }
    }
}

} // namespace
