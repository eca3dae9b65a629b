// Starting song levels, once and many times over.
//
// Targets: a song level loads (init, the music decoded whole, then destroy) in at most 1 s, each of the
// three songs, the MP3 one included. A long session of 20 songs started from song select and left again
// in one process grows the resident set by at most 5 MB and leaves the live GL objects, the audio voices
// and the open files where they were. The baseline is taken after the first round, so that what is made
// once per process (the texture catalogue's pictures, Mesa's compiled shaders and its shader
// cache, OpenAL's and libsndfile's own set-up) is not counted as growth. The resident set is also given
// from the third round on (each song once), and beside it the heap the program holds. The C library
// would keep freed memory for later (up to its trim threshold, which rises each time a large block is
// freed: a 5.8 MB picture, a song's decoded music); the shell hands it back after each screen it
// leaves, and the rounds here do the same.
//
// Both run the game's audio path (a real device when there is one, else the silent output that keeps
// real time), as the game does.
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "app/application.h"
#include "bench_support.h"
#include "frame_support.h"
#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "render/gl_object.h"
#include "render/texture_catalogue.h"
#include "screens/song_select.h"

namespace {

constexpr float width = 1600.f;
constexpr float height = 900.f;

// A song level's start and end, as song select and the shell go through them.
void BM_SongLevelLoad(benchmark::State& state, size_t row)
{
    FMOD::setManualRendering(false);
    for (auto _ : state) {
        SongLevel level(bench::game().context({width, height}), built_in_songs()[row]);
        {
            bench::QuietStdout quiet;
            if (!level.init()) {
                state.SkipWithError(("the level did not start: " + level.load_error).c_str());
            }
        }
        level.destroy();
    }
}
BENCHMARK_CAPTURE(BM_SongLevelLoad, BlendS, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SongLevelLoad, MarbleSoda, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SongLevelLoad, PokemonTheme, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// GL objects the driver knows, found by asking it about every name given out so far. Mesa hands out
// names in rising order and does not reuse them, so a freshly generated name bounds the search. Only
// objects that were bound at least once answer (a name that was generated and never bound is not an
// object yet); the handle counts of our own wrappers cover those.
struct GlNames {
    long textures = 0;
    long buffers = 0;
    long vertex_arrays = 0;
    long programs = 0;
    long shaders = 0;

    long total() const { return textures + buffers + vertex_arrays + programs + shaders; }
};

GlNames probe_gl_names()
{
    GLuint texture_end = 0, buffer_end = 0, array_end = 0;
    glGenTextures(1, &texture_end);
    glDeleteTextures(1, &texture_end);
    glGenBuffers(1, &buffer_end);
    glDeleteBuffers(1, &buffer_end);
    glGenVertexArrays(1, &array_end);
    glDeleteVertexArrays(1, &array_end);
    const GLuint shader_end = glCreateShader(GL_VERTEX_SHADER);
    glDeleteShader(shader_end);

    GlNames names;
    for (GLuint n = 1; n < texture_end; ++n) {
        names.textures += glIsTexture(n) ? 1 : 0;
    }
    for (GLuint n = 1; n < buffer_end; ++n) {
        names.buffers += glIsBuffer(n) ? 1 : 0;
    }
    for (GLuint n = 1; n < array_end; ++n) {
        names.vertex_arrays += glIsVertexArray(n) ? 1 : 0;
    }
    for (GLuint n = 1; n < shader_end; ++n) {
        names.programs += glIsProgram(n) ? 1 : 0;
        names.shaders += glIsShader(n) ? 1 : 0;
    }
    return names;
}

long live_gl_handles() { return GlBuffer::live() + GlVertexArray::live() + GlTexture::live(); }

struct Resources {
    long resident_kb = 0;
    // What the program holds of the C library's heap (its own blocks and those it maps on its own), as
    // against the resident set, which also counts the free memory the allocator keeps for later.
    long heap_in_use_kb = 0;
    long open_files = 0;
    GlNames gl_names;
    long gl_handles = 0;
    int voices = 0;
};

Resources take_stock()
{
    bench::finish_drawing();
    const struct mallinfo2 heap = mallinfo2();
    return {bench::resident_kb(),     static_cast<long>((heap.uordblks + heap.hblkhd) / 1024),
            bench::open_file_count(), probe_gl_names(),
            live_gl_handles(),        FMOD::live_voice_count()};
}

void show_frame(Level& screen)
{
    glViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
    glClearColor(0.3f, 0.3f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen.draw();
    bench::draw_batch();
    glfwSwapBuffers(glfwGetCurrentContext());
}

std::unique_ptr<SongLevel> make_song(int round)
{
    return std::make_unique<SongLevel>(bench::game().context({width, height}), built_in_songs()[round % 3]);
}

// The most of each kind of object seen at once in any round: shows that the rounds made and dropped them.
struct Peaks {
    size_t bullets = 0;
    size_t circles = 0;
    size_t enemies = 0;
    size_t structures = 0;
    size_t bursts = 0;
    size_t enemy_shots = 0;
    int voices = 0;

    void note(const SongLevel& level)
    {
        voices = std::max(voices, FMOD::live_voice_count());
        bullets = std::max(bullets, level.play.player_bullets.size());
        circles = std::max(circles, level.play.beat_circles.size());
        enemies = std::max(enemies, level.play.little_enemies.size());
        structures = std::max(structures, level.play.structures.size());
        bursts = std::max(bursts, level.play.particle_emitters.size());
        enemy_shots = std::max(enemy_shots, level.play.enemy_bullets.size());
    }
};

// One visit: song select is entered, drawn and left for a song, which starts, is played for six seconds
// of its charted part (circles hit on time, so shots fly; the boss acts on the beats; every third step
// is drawn) and is left.
void play_round(int round, Peaks& peaks)
{
    bench::QuietStdout quiet;
    auto select = std::make_unique<SongSelect>(bench::game().context({width, height}));
    select->init();
    show_frame(*select);
    select->destroy();
    select.reset();
    malloc_trim(0); // as the shell does after each screen

    std::unique_ptr<SongLevel> level = make_song(round);
    level->init();
    level->update(16.f); // the music starts
    if (!level->play.beat_timeline->beats.empty()) {
        level->play.song_time = std::max(0.f, level->play.beat_timeline->beats.front().time - 1700.f);
    }
    // Steps shorter than the perfect window is wide, so no circle slips between two looks.
    for (int step = 0; step < 90; ++step) {
        std::vector<int> due;
        for (const BeatCircle& circle : level->play.beat_circles) {
            if (std::abs(level->play.song_time - circle.get_hit_time()) <=
                static_cast<float>(level->play.perfect_window)) {
                due.push_back(circle.get_direction());
            }
        }
        for (const int direction : due) {
            level->press_beat(direction);
        }
        level->update(66.f);
        peaks.note(*level);
        if (step % 3 == 0) {
            show_frame(*level);
        }
    }
    level->destroy();
    level.reset();
    malloc_trim(0);
}

void BM_LongSession(benchmark::State& state)
{
    constexpr int rounds = 20;
    FMOD::setManualRendering(false);
    std::vector<Resources> after; // after each round
    Peaks peaks;
    {
        // Each picture goes to the GPU the first time a screen asks for it, and stays: a song's
        // background first appears with its song. Asked for all at once here, they are part of the
        // baseline, like everything else made once per process.
        bench::QuietStdout quiet;
        for (const char* name : TextureCatalogue::texture_names) {
            bench::game().catalogue->get(name);
        }
    }
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            play_round(round, peaks);
            after.push_back(take_stock());
        }
    }
    const Resources& first = after.front();
    const Resources& cycle = after[2]; // each of the three songs played once
    const Resources& last = after.back();
    bool flat = true;
    int most_voices = 0;
    for (const Resources& r : after) {
        flat = flat && r.open_files == first.open_files && r.gl_names.total() == first.gl_names.total() &&
               r.gl_handles == first.gl_handles;
        most_voices = std::max(most_voices, r.voices);
    }
    const double growth_mb = static_cast<double>(last.resident_kb - first.resident_kb) / 1024.0;
    const double growth_after_cycle_mb = static_cast<double>(last.resident_kb - cycle.resident_kb) / 1024.0;
    const bool counts_flat = flat && most_voices == 0;
    const bool pass = growth_mb <= 5.0 && counts_flat;
    const bool pass_after_cycle = growth_after_cycle_mb <= 5.0 && counts_flat;

    state.counters["rounds"] = rounds;
    state.counters["rss_base_MB"] = static_cast<double>(first.resident_kb) / 1024.0;
    state.counters["rss_growth_MB"] = growth_mb;
    state.counters["rss_growth_from_round3_MB"] = growth_after_cycle_mb;
    state.counters["heap_in_use_growth_kB"] = static_cast<double>(last.heap_in_use_kb - first.heap_in_use_kb);
    state.counters["gl_names"] = static_cast<double>(last.gl_names.total());
    state.counters["gl_name_growth"] = static_cast<double>(last.gl_names.total() - first.gl_names.total());
    state.counters["gl_handle_growth"] = static_cast<double>(last.gl_handles - first.gl_handles);
    state.counters["open_files"] = static_cast<double>(last.open_files);
    state.counters["open_file_growth"] = static_cast<double>(last.open_files - first.open_files);
    state.counters["voices_between_rounds"] = most_voices;
    state.counters["voices_in_play"] = peaks.voices;
    state.counters["peak_bullets"] = static_cast<double>(peaks.bullets);
    state.counters["peak_circles"] = static_cast<double>(peaks.circles);
    state.counters["peak_enemies"] = static_cast<double>(peaks.enemies);
    state.counters["peak_structures"] = static_cast<double>(peaks.structures);
    state.counters["peak_bursts"] = static_cast<double>(peaks.bursts);
    state.counters["peak_enemy_shots"] = static_cast<double>(peaks.enemy_shots);
    state.counters["pass"] = pass ? 1 : 0;
    state.counters["pass_from_round3"] = pass_after_cycle ? 1 : 0;
    state.SetLabel(std::string(counts_flat ? "GL objects, files, voices flat" : "GL objects, files or voices GREW") +
                   "; memory from round 1: " + (growth_mb <= 5.0 ? "PASS" : "FAIL") +
                   ", from round 3: " + (growth_after_cycle_mb <= 5.0 ? "PASS" : "FAIL"));
}
BENCHMARK(BM_LongSession)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first song played to its end in steps of 1000/60 ms, its mix rendered along: every circle pressed on
// time, the ship steered with A and D held in turn (and held across the end), so shots fly off the sides
// and the boss lives to the end; the ship is given health enough to live that long. Reported: the most of each list at once and what is left at the end (what
// leaves the screen goes, so they stay bounded), and how loud the mix is after the music's end (the music
// plays once, so only the effects' tails remain).
void BM_WholeSong(benchmark::State& state)
{
    FMOD::setManualRendering(true);
    constexpr float step_ms = 1000.f / 60.f;
    constexpr int frames_per_step = 735; // 44100 / 60
    for (auto _ : state) {
        Peaks peaks;
        std::unique_ptr<SongLevel> level = make_song(0);
        {
            bench::QuietStdout quiet;
            level->init();
        }
        // Health enough to outlive every contact, so the song is played to its length.
        level->play.player.set_health(1000.f);
        std::vector<float> mix(frames_per_step * 2);
        double loudness_after_end = 0.0;
        size_t frames_after_end = 0;
        bool music_ended = false;
        int steps = 0;
        level->update(step_ms); // the music starts
        while (level->play.state == PlayResult::running && steps < 60 * 200) {
            std::vector<int> due;
            for (const BeatCircle& circle : level->play.beat_circles) {
                if (std::abs(level->play.song_time - circle.get_hit_time()) <= 8.f) {
                    due.push_back(circle.get_direction());
                }
            }
            for (const int direction : due) {
                level->press_beat(direction);
            }
            if (steps % 180 == 0) {
                const bool right = (steps / 180) % 2 == 0;
                level->on_key(right ? GLFW_KEY_A : GLFW_KEY_D, GLFW_RELEASE, 0);
                level->on_key(right ? GLFW_KEY_D : GLFW_KEY_A, GLFW_PRESS, 0);
            }
            level->update(step_ms);
            level->sound_bank.system->renderMix(mix.data(), frames_per_step);
            music_ended = music_ended || !level->sound_bank.is_playing(level->sound_bank.get_music_channel());
            if (music_ended) {
                for (const float v : mix) {
                    loudness_after_end += static_cast<double>(v) * v;
                }
                frames_after_end += frames_per_step;
            }
            peaks.note(*level);
            ++steps;
        }
        state.counters["song_s"] = static_cast<float>(steps) * step_ms / 1000.f;
        state.counters["won"] = level->play.state == PlayResult::won ? 1 : 0;
        state.counters["peak_bullets"] = static_cast<double>(peaks.bullets);
        state.counters["peak_enemy_shots"] = static_cast<double>(peaks.enemy_shots);
        state.counters["peak_enemies"] = static_cast<double>(peaks.enemies);
        state.counters["peak_circles"] = static_cast<double>(peaks.circles);
        state.counters["end_bullets"] = static_cast<double>(level->play.player_bullets.size());
        state.counters["end_enemy_shots"] = static_cast<double>(level->play.enemy_bullets.size());
        state.counters["end_enemies"] = static_cast<double>(level->play.little_enemies.size());
        state.counters["rms_after_music_end"] =
            frames_after_end > 0 ? std::sqrt(loudness_after_end / static_cast<double>(2 * frames_after_end)) : 0.0;
        level->destroy();
    }
    FMOD::setManualRendering(false);
}
BENCHMARK(BM_WholeSong)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
