// Drawing costs on the software renderer. Run under a virtual screen:
//   xvfb-run -a -s "-screen 0 1600x900x24" build/bench/zyndra_bench
// Each frame ends with glFinish so the GPU work is counted, not just the calls.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "app/application.h"
#include "bench_support.h"
#include "frame_support.h"
#include "render/sprite.h"
#include "render/text_renderer.h"
#include "render/texture_catalogue.h"
#include "screens/main_menu.h"

namespace {

const mat3 projection = projection_2D(1600.f, 900.f);

void clear_frame()
{
    glClearColor(0.3f, 0.3f, 0.8f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Target: the whole main menu (full-screen background, four boxes, four labels) in under 16 ms. Counter:
// the draw calls a frame takes.
void BM_MainMenuFrame(benchmark::State& state)
{
    MainMenu menu(bench::game().context());
    menu.init();
    uint64_t draws = 0;
    for (auto _ : state) {
        clear_frame();
        const uint64_t before = bench::game().batch->draw_calls();
        menu.draw();
        bench::finish_drawing();
        draws = bench::game().batch->draw_calls() - before;
    }
    state.counters["draws"] = static_cast<double>(draws);
    menu.destroy();
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond);

// The floor every frame pays: clear only.
void BM_ClearOnly(benchmark::State& state)
{
    for (auto _ : state) {
        clear_frame();
        bench::finish_drawing();
    }
}
BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond);

// Small sprites, as bullets and beat circles are: the per-draw cost decides how busy a scene can get.
void BM_SmallSprites(benchmark::State& state)
{
    Texture* picture = bench::game().catalogue->get("bullet_2");
    std::vector<Sprite> sprites;
    for (int64_t i = 0; i < state.range(0); ++i) {
        sprites.emplace_back(picture);
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        sprites[i].init();
        sprites[i].set_position({static_cast<float>(50 + (i * 37) % 1500), static_cast<float>(50 + (i * 53) % 800)});
        sprites[i].set_scale({1.f, 1.f});
        sprites[i].set_rotation(0.f);
    }
    for (auto _ : state) {
        clear_frame();
        for (Sprite& s : sprites) {
            s.draw(projection);
        }
        bench::finish_drawing();
    }
    for (Sprite& s : sprites) {
        s.destroy();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SmallSprites)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// One HUD line, one draw call per byte.
void BM_TextLine(benchmark::State& state)
{
    TextRenderer text("BigNoodleTooOblique.ttf", 48);
    text.set_position({40.f, 80.f});
    for (auto _ : state) {
        clear_frame();
        text.draw_text(projection, "Score: 123456  Combo: 42");
        bench::finish_drawing();
    }
}
BENCHMARK(BM_TextLine)->Unit(benchmark::kMillisecond);

// Rasterising one font at one size from scratch: what a screen pays once, for the first of its labels.
void BM_GlyphSet(benchmark::State& state)
{
    for (auto _ : state) {
        TextRenderer text("Exo2-Light.ttf", 48);
        benchmark::DoNotOptimize(text.characters->size());
    }
}
BENCHMARK(BM_GlyphSet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::current_path(ZYNDRA_RUN_DIR);
    if (glfwInit() == GLFW_FALSE) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    set_game_window_hints();
    glfwWindowHint(GLFW_VISIBLE, GL_FALSE);
    GLFWwindow* window = glfwCreateWindow(1600, 900, "Zyndra bench", nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    glfwMakeContextCurrent(window);
    glViewport(0, 0, 1600, 900);
    // The catalogue lists its paths on standard output; keep the report clean.
    std::fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    bench::Game game;
    game.catalogue = std::make_unique<TextureCatalogue>();
    game.batch = std::make_unique<SpriteBatch>();
    bench::current_game() = &game;
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(null_fd);
    close(saved_stdout);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    game.flow.clear();
    game.catalogue.reset();
    game.batch.reset();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
