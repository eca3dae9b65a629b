// Composes the game's three songs and charts a beatmap for each from the same note data.
//
//   compose_songs SONGS_DIR
//
// writes, under SONGS_DIR (the run directory's data/songs/):
//   BlendS/BlendS.wav                                          and its Easy beatmap
//   704213 Zyndra Sound Lab - Marble Soda/Marble Soda.wav      and its Normal beatmap
//   PokemonTheme/00_poketv1open.mp3                            and its Normal beatmap
// and prints each level's balance: length, the boss's starting health, beats and perfect-press damage.
//
// Nothing reads the clock and every noise source has a fixed seed, so two runs write the same bytes.
// Exit status 0 on success, 1 on any failure (the message says which).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compose/chart.h"
#include "compose/dsp.h"
#include "compose/render.h"
#include "compose/songs.h"

namespace {

using namespace compose;

struct Result {
    std::string title;
    long length_ms = 0;
    int boss_health = 0;
    int beats = 0;
    int sliders = 0, spinners = 0;
    int candidates = 0, too_quiet = 0;
    double min_gap_ms = 0.0;
    std::string error;
};

void write_audio(const Song& song, const Stereo& mix, const std::filesystem::path& path)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = song.mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    const size_t frames = mix.frames();
    sf_count_t written = 0;
    if (song.mp3) {
        double quality = 0.2; // 0 best .. 1 smallest
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
        std::vector<float> interleaved(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            interleaved[2 * i] = mix.left[i];
            interleaved[2 * i + 1] = mix.right[i];
        }
        written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    } else {
        std::vector<short> pcm(frames * 2);
        auto to_pcm = [](float v) { return static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); };
        for (size_t i = 0; i < frames; ++i) {
            pcm[2 * i] = to_pcm(mix.left[i]);
            pcm[2 * i + 1] = to_pcm(mix.right[i]);
        }
        written = sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(frames));
    }
    if (sf_close(file) != 0 || written != static_cast<sf_count_t>(frames)) {
        throw std::runtime_error("short write to " + path.string());
    }
    // The decoder must give back exactly what went in: the beatmap's times count from the first frame.
    SF_INFO check{};
    SNDFILE* back = sf_open(path.c_str(), SFM_READ, &check);
    if (!back)
        throw std::runtime_error("cannot read back " + path.string());
    sf_close(back);
    if (check.frames != static_cast<sf_count_t>(frames) || check.samplerate != rate || check.channels != 2) {
        throw std::runtime_error(path.string() + " decodes to " + std::to_string(check.frames) + " frames, not " +
                                 std::to_string(frames));
    }
}

Result make(Song (*compose_song)(), const std::filesystem::path& songs_dir)
{
    Result r;
    try {
        const Song song = compose_song();
        r.title = song.title;
        const Stereo mix = render(song);
        const Chart chart = chart_song(song, mix);

        const std::filesystem::path dir = songs_dir / song.folder;
        std::filesystem::create_directories(dir);
        write_audio(song, mix, dir / song.audio_file);
        std::ofstream osu(dir / beatmap_file_name(song), std::ios::binary);
        osu << beatmap_text(song, chart);
        if (!osu.flush())
            throw std::runtime_error("cannot write the beatmap of " + song.title);

        // As the game measures it: whole milliseconds of audio, health per second, truncated.
        r.length_ms = static_cast<long>(mix.frames() * 1000 / rate);
        r.boss_health = static_cast<int>(static_cast<float>(r.length_ms) * static_cast<float>(song.boss_rate / 1000.0));
        r.beats = static_cast<int>(chart.objects.size());
        r.candidates = chart.candidates;
        r.too_quiet = chart.too_quiet;
        r.min_gap_ms = 1e9;
        for (size_t i = 0; i < chart.objects.size(); ++i) {
            const ChartObject& o = chart.objects[i];
            r.sliders += o.kind == 2;
            r.spinners += o.kind == 8;
            if (i > 0)
                r.min_gap_ms = std::min(r.min_gap_ms, double(o.time_ms - chart.objects[i - 1].time_ms));
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_songs SONGS_DIR\n");
        return 1;
    }
    const std::filesystem::path songs_dir = argv[1];
    Song (*const songs[3])() = {blend_s, marble_soda, pokemon_theme};
    Result results[3];
    {
        std::vector<std::jthread> workers;
        // The MP3 takes longest to encode: start it first.
        for (int i : {2, 0, 1})
            workers.emplace_back([&, i] { results[i] = make(songs[i], songs_dir); });
    }

    bool ok = true;
    std::printf("%-14s %9s %11s %6s %8s %15s %6s %8s\n", "song", "length_ms", "boss_health", "beats", "min_gap",
                "perfect_damage", "ratio", "sl/sp");
    for (const Result& r : results) {
        if (!r.error.empty()) {
            std::fprintf(stderr, "compose_songs: %s\n", r.error.c_str());
            ok = false;
            continue;
        }
        const int damage = 10 * r.beats;
        std::printf("%-14s %9ld %11d %6d %6.0fms %15d %5.1fx %4d/%d\n", r.title.c_str(), r.length_ms, r.boss_health,
                    r.beats, r.min_gap_ms, damage, damage / static_cast<double>(std::max(1, r.boss_health)), r.sliders,
                    r.spinners);
        if (r.too_quiet > r.candidates / 4) {
            std::fprintf(stderr, "compose_songs: %s: %d of %d onsets are buried in the mix\n", r.title.c_str(),
                         r.too_quiet, r.candidates);
        }
        if (damage < 3 * r.boss_health) {
            std::fprintf(stderr, "compose_songs: %s cannot be won comfortably\n", r.title.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
