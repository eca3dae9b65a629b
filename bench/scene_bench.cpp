// The busiest scene a song level shows, against the floor of every frame. Target: a frame of the busiest
// scene costs at most 1.5 times a frame of only the clear, the background and the swap, in at most 30
// draw calls.
//
// Busiest: the first song's real level (its background picture, the ship, the boss, both rings, both
// health bars) with 200 player bullets, 50 enemy shots, 30 beat circles, 40 little enemies, 2 structures,
// 5 bursts of 100 particles and the HUD, drawn by the level's own draw(). Both frames start as the
// application's frame does (viewport, clear of colour and depth) and end with the swap and glFinish, on
// the benchmark window shown on the virtual screen, so the swap really copies the 1600x900 picture.
// BM_SceneFrame gives the ratio and the draw calls; BM_SceneFrame_Breakdown shows where the time goes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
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
#include "support/busiest_scene.h"

namespace {

constexpr float width = 1600.f;
constexpr float height = 900.f;
using bench::begin_frame;
using bench::end_frame;
using bench::median;
using bench::ShownWindow;

// The first song's level, filled with everything at once.
class BusiestScene {
public:
    BusiestScene()
    {
        FMOD::setManualRendering(true); // nothing here is listened to
        {
            bench::QuietStdout quiet;
            level.init();
        }
        fill_busiest_scene(level);
    }
    ~BusiestScene() { level.destroy(); }
    BusiestScene(const BusiestScene&) = delete;
    BusiestScene& operator=(const BusiestScene&) = delete;

    // The busiest frame; records the draw calls it issued and the main thread's CPU time from the start of
    // the level's draw to the last draw call handed to the driver (the shading runs on the driver's threads
    // and is waited for by the swap and glFinish after that).
    void draw_busiest()
    {
        SpriteBatch& batch = *SpriteBatch::current();
        begin_frame();
        const double cpu_before = thread_cpu_ms();
        const uint64_t draws_before = batch.draw_calls();
        level.draw();
        batch.flush();
        last_draws = batch.draw_calls() - draws_before;
        last_main_thread_ms = thread_cpu_ms() - cpu_before;
        end_frame();
    }

    static double thread_cpu_ms()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    uint64_t last_draws = 0;
    double last_main_thread_ms = 0.0;

    // The level's own draw with only one kind of object in it (0: none of them, only the boss, the ship,
    // the rings, the bars and the HUD; then bullets, enemy shots, circles, little enemies, structures,
    // bursts): the breakdown of where the busiest frame's time goes.
    void draw_with_only(int kind)
    {
        std::vector<PlayerBullet> bullets;
        std::vector<EnemyBullet> shots;
        std::vector<BeatCircle> circles;
        std::vector<LittleEnemy> enemies;
        std::vector<std::unique_ptr<Structure>> structures;
        std::vector<std::unique_ptr<ParticleEmitter>> bursts;
        const auto set_aside = [&] {
            if (kind != 1) {
                bullets.swap(level.play.player_bullets);
            }
            if (kind != 2) {
                shots.swap(level.play.enemy_bullets);
            }
            if (kind != 3) {
                circles.swap(level.play.beat_circles);
            }
            if (kind != 4) {
                enemies.swap(level.play.little_enemies);
            }
            if (kind != 5) {
                structures.swap(level.play.structures);
            }
            if (kind != 6) {
                bursts.swap(level.play.particle_emitters);
            }
        };
        set_aside();
        begin_frame();
        level.draw();
        end_frame();
        set_aside(); // swapped back
    }

    void draw_background_only()
    {
        begin_frame();
        level.background.draw(projection_2D(width, height));
        end_frame();
    }

    SongLevel level{bench::game().context({width, height}), built_in_songs()[0]};
};

void settle(BusiestScene& scene)
{
    for (int i = 0; i < 5; ++i) {
        scene.draw_busiest();
        scene.draw_background_only();
    }
}

void BM_SceneFrame_BackgroundOnly(benchmark::State& state)
{
    ShownWindow shown;
    BusiestScene scene;
    settle(scene);
    for (auto _ : state) {
        scene.draw_background_only();
    }
}
BENCHMARK(BM_SceneFrame_BackgroundOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SceneFrame_Busiest(benchmark::State& state)
{
    ShownWindow shown;
    BusiestScene scene;
    settle(scene);
    for (auto _ : state) {
        scene.draw_busiest();
    }
    state.counters["bullets"] = static_cast<double>(scene.level.play.player_bullets.size());
    state.counters["enemy_shots"] = static_cast<double>(scene.level.play.enemy_bullets.size());
    state.counters["circles"] = static_cast<double>(scene.level.play.beat_circles.size());
    state.counters["enemies"] = static_cast<double>(scene.level.play.little_enemies.size());
    state.counters["structures"] = static_cast<double>(scene.level.play.structures.size());
    state.counters["bursts"] = static_cast<double>(scene.level.play.particle_emitters.size());
    state.counters["draws"] = static_cast<double>(scene.last_draws);
}
BENCHMARK(BM_SceneFrame_Busiest)->UseRealTime()->Unit(benchmark::kMillisecond);

// The share of its quad a picture is shaded over: its band when drawn as a ring, else its visible rectangle.
double shaded_share(const Body& body, const Texture& texture)
{
    const PictureOutline& outline = texture.outline;
    if (body.drawn_as_ring && !outline.ring.empty()) {
        // The shoelace formula over the outer points, less the same over the inner ones.
        double area = 0.0;
        const size_t points = outline.ring.size() / 2;
        for (size_t i = 0; i < points; ++i) {
            for (const size_t side : {size_t{1}, size_t{0}}) {
                const vec2 a = outline.ring[2 * i + side];
                const vec2 b = outline.ring[2 * ((i + 1) % points) + side];
                const double cross = static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
                area += side == 1 ? cross / 2.0 : -cross / 2.0;
            }
        }
        return std::abs(area);
    }
    return static_cast<double>(outline.visible_max.x - outline.visible_min.x) *
           static_cast<double>(outline.visible_max.y - outline.visible_min.y);
}

// Pixels the pictures of a list are shaded over (before clipping): what the rasteriser shades for them.
template <typename List> double quad_pixels(const List& bodies, TextureCatalogue& catalogue)
{
    double pixels = 0.0;
    for (const auto& item : bodies) {
        const Body& body = [&]() -> const Body& {
            if constexpr (requires { item->picture; }) {
                return *item;
            } else {
                return item;
            }
        }();
        if (const Texture* texture = catalogue.get(look_of(body.picture).name)) {
            const vec2 size = body.size();
            pixels += std::abs(body.scale.x * body.scale.y) * size.x * size.y * shaded_share(body, *texture);
        }
    }
    return pixels;
}

double burst_pixels(const std::vector<std::unique_ptr<ParticleEmitter>>& bursts)
{
    double pixels = 0.0;
    for (const auto& burst : bursts) {
        for (int i = 0; i < burst->get_alive_count(); ++i) {
            pixels += burst->particles[static_cast<size_t>(i)].size * burst->particles[static_cast<size_t>(i)].size;
        }
    }
    return pixels;
}

// Both frames in turn, each timed on its own, so that both see the same load on the machine. The
// reported time is the pair; the counters are the medians of each, their ratio (target <= 1.5), the draw
// calls the busiest frame issues (target <= 30) and the main thread's CPU time per busiest frame up to the
// driver's shading (target <= 1 ms).
void BM_SceneFrame(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    ShownWindow shown;
    BusiestScene scene;
    settle(scene);
    std::vector<double> busiest_ms;
    std::vector<double> background_ms;
    std::vector<double> main_thread_ms;
    for (auto _ : state) {
        const auto t0 = clock::now();
        scene.draw_background_only();
        const auto t1 = clock::now();
        scene.draw_busiest();
        const auto t2 = clock::now();
        background_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        busiest_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        main_thread_ms.push_back(scene.last_main_thread_ms);
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double busiest = median(busiest_ms);
    const double background = median(background_ms);
    state.counters["busiest_ms"] = busiest;
    state.counters["background_ms"] = background;
    state.counters["ratio"] = background > 0.0 ? busiest / background : 0.0;
    state.counters["draws"] = static_cast<double>(scene.last_draws);
    state.counters["main_thread_cpu_ms"] = median(main_thread_ms);
}
BENCHMARK(BM_SceneFrame)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

// Where the busiest frame's time goes: the background-only frame, the level's frame with each kind of
// object alone (kind 0: none of them), and the busiest frame, drawn in turn in every iteration so that
// all of them see the same load. Counters: the median of each, in ms, and the pixels each kind is shaded
// over (the background covers 1440 k).
void BM_SceneFrame_Breakdown(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    static const char* const names[] = {"fixed_parts_and_hud", "bullets_200",  "enemy_shots_50", "circles_30",
                                        "little_enemies_40",   "structures_2", "bursts_5"};
    constexpr int kinds = 7;
    ShownWindow shown;
    BusiestScene scene;
    settle(scene);
    std::vector<double> background_ms;
    std::vector<double> busiest_ms;
    std::vector<double> kind_ms[kinds];
    const auto time_it = [](auto&& draw) {
        const auto t0 = clock::now();
        draw();
        return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    };
    for (auto _ : state) {
        double total = time_it([&] { scene.draw_background_only(); });
        background_ms.push_back(total);
        for (int kind = 0; kind < kinds; ++kind) {
            kind_ms[kind].push_back(time_it([&] { scene.draw_with_only(kind); }));
            total += kind_ms[kind].back();
        }
        busiest_ms.push_back(time_it([&] { scene.draw_busiest(); }));
        total += busiest_ms.back();
        state.SetIterationTime(total / 1000.0);
    }
    const SongLevel& level = scene.level;
    const double pixels[] = {0.0,
                             quad_pixels(level.play.player_bullets, level.context.catalogue),
                             quad_pixels(level.play.enemy_bullets, level.context.catalogue),
                             quad_pixels(level.play.beat_circles, level.context.catalogue),
                             quad_pixels(level.play.little_enemies, level.context.catalogue),
                             quad_pixels(level.play.structures, level.context.catalogue),
                             burst_pixels(level.play.particle_emitters)};
    state.counters["background_only_ms"] = median(background_ms);
    state.counters["busiest_ms"] = median(busiest_ms);
    for (int kind = 0; kind < kinds; ++kind) {
        state.counters[std::string(names[kind]) + "_ms"] = median(kind_ms[kind]);
        if (kind > 0) {
            state.counters[std::string(names[kind]) + "_kpx"] = pixels[kind] / 1000.0;
        }
    }
}
BENCHMARK(BM_SceneFrame_Breakdown)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

} // namespace
