// Start-up as the player sees it: from starting the real zyndra binary to its first main-menu frame on the
// screen. Target: at most 400 ms. Run under a virtual screen of the window's size:
//   xvfb-run -a -s "-screen 0 1600x900x24" build/bench/startup_bench
//
// Measured from outside, with nothing added to the game: the clock starts just before posix_spawn and
// stops when the X server shows, in the game's window, the pixels of the settled main menu (a few patches
// of the background and of the buttons). The reference patches come from one untimed start left to
// settle first; that start also fills Mesa's shader cache and the game's own store of linked programs,
// so the timed starts are the ones a player has every time after the very first. The second benchmark
// turns Mesa's shader cache off (which also leaves the driver unable to hand out program binaries, so
// the game compiles its shaders too): close to that very first start.
// Watching costs the game nothing while it starts: on two cores, asking the server for pixels every
// millisecond slowed the start it measured by tens of milliseconds. So the window is found from the
// server's map notifications, and its pixels are read only when the Damage extension reports that the
// window's contents changed (each frame the game shows); the figure is late by one round trip at most,
// never early. A third benchmark breaks the start down from inside a fresh process.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <benchmark/benchmark.h>

#include "render/gl.h"
#include <GLFW/glfw3.h>

#include "app/application.h"
#include "platform/pad/gamepad.h"
#include "render/texture_catalogue.h"
#include "rules/song_table.h"
#include "screens/main_menu.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// The game's window may vanish or not be viewable yet while it is looked at; such errors mean "not yet".
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// One square of pixels read back from the server, as 0xRRGGBB values.
struct Patch {
    int x = 0;
    int y = 0;
    std::vector<unsigned long> pixels;
};

// Background at several places, the four buttons' boxes left of their labels.
constexpr int patch_size = 16;
constexpr int patch_places[][2] = {{800, 450}, {1400, 120}, {1400, 780}, {700, 800}, {1000, 250},
                                   {80, 200},  {80, 400},   {80, 600},   {80, 850}};

class Screen {
public:
    Screen() : display(XOpenDisplay(nullptr))
    {
        XSetErrorHandler(ignore_x_errors);
        int error_base = 0;
        if (display != nullptr && XDamageQueryExtension(display, &damage_event_base, &error_base)) {
            has_damage = true;
            // Windows appearing on the screen are announced by the server: nothing is polled.
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        }
    }
    ~Screen()
    {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool open() const { return display != nullptr && has_damage; }
    const char* why_not_open() const
    {
        return display == nullptr ? "no display: run under xvfb-run" : "the X server lacks the Damage extension";
    }

    // Drops notifications of windows from earlier starts.
    void forget_events()
    {
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

    // Waits up to `ms` for the server to say something; the events are then read with next_event.
    void wait_for_events(int ms)
    {
        if (XPending(display) > 0) {
            return;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, ms);
    }

    bool next_event(XEvent& event)
    {
        if (XPending(display) == 0) {
            return false;
        }
        XNextEvent(display, &event);
        return true;
    }

    // The window a map notification announces, if it is the process's.
    std::optional<Window> mapped_window_of(const XEvent& event, pid_t pid)
    {
        if (event.type == MapNotify && pid_of(event.xmap.window) == pid) {
            return event.xmap.window;
        }
        return std::nullopt;
    }

    // Asks to be told whenever the window's contents change.
    Damage watch_contents(Window window) { return XDamageCreate(display, window, XDamageReportNonEmpty); }

    // True for a change reported on that damage; the report is then consumed, so the next change reports again.
    bool contents_changed(const XEvent& event, Damage damage)
    {
        if (event.type != damage_event_base + XDamageNotify ||
            reinterpret_cast<const XDamageNotifyEvent&>(event).damage != damage) {
            return false;
        }
        XDamageSubtract(display, damage, None, None);
        return true;
    }

    void stop_watching(Damage damage) { XDamageDestroy(display, damage); }

    // The process's viewable top-level window, if it has one yet.
    std::optional<Window> window_of(pid_t pid)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
            return found;
        }
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                pid_of(children[i]) == pid) {
                found = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    // Empty when the window cannot be read (yet, or any more).
    std::vector<Patch> patches(Window window)
    {
        std::vector<Patch> result;
        for (const auto& place : patch_places) {
            XImage* image = XGetImage(display, window, place[0], place[1], patch_size, patch_size, AllPlanes, ZPixmap);
            if (image == nullptr) {
                return {};
            }
            Patch patch{place[0], place[1], {}};
            for (int y = 0; y < patch_size; ++y) {
                for (int x = 0; x < patch_size; ++x) {
                    patch.pixels.push_back(XGetPixel(image, x, y) & 0xffffffUL);
                }
            }
            XDestroyImage(image);
            result.push_back(std::move(patch));
        }
        return result;
    }

private:
    int pid_of(Window window)
    {
        const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
        if (pid_atom == None) {
            return 0;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        int pid = 0;
        if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            if (count == 1 && format == 32) {
                pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
            }
            XFree(data);
        }
        return pid;
    }

    Display* display;
    bool has_damage = false;
    int damage_event_base = 0;
};

// Every channel of every pixel within a small tolerance of the reference.
bool same_picture(const std::vector<Patch>& seen, const std::vector<Patch>& reference)
{
    if (seen.size() != reference.size() || seen.empty()) {
        return false;
    }
    for (size_t p = 0; p < seen.size(); ++p) {
        for (size_t i = 0; i < seen[p].pixels.size(); ++i) {
            const unsigned long a = seen[p].pixels[i];
            const unsigned long b = reference[p].pixels[i];
            for (int shift = 0; shift < 24; shift += 8) {
                const long da = static_cast<long>((a >> shift) & 0xff);
                const long db = static_cast<long>((b >> shift) & 0xff);
                if (std::abs(da - db) > 6) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The real binary in the run directory, its output thrown away; killed with its owner.
class Game {
public:
    explicit Game(const std::vector<std::string>& extra_environment)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, ZYNDRA_RUN_DIR);
        const std::string program = std::string(ZYNDRA_RUN_DIR) + "/zyndra";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.push_back(*e);
        }
        for (const std::string& e : extra_environment) {
            env.push_back(const_cast<char*>(e.c_str()));
        }
        env.push_back(nullptr);
        started = clock_type::now();
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Game()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    bool running()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) != 0) {
            pid = -1; // ended (and reaped) on its own
        }
        return pid > 0;
    }

    pid_t pid = -1;
    clock_type::time_point started;
};

struct Start {
    double window_ms = 0.0; // the window mapped
    double frame_ms = 0.0;  // the first menu frame on the screen
};

// One start, watched until the reference picture shows (or `timeout` passes: nullopt).
std::optional<Start> time_one_start(Screen& screen, const std::vector<Patch>& reference,
                                    const std::vector<std::string>& environment,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    screen.forget_events();
    Game game(environment);
    if (game.pid <= 0) {
        return std::nullopt;
    }
    const auto since_start = [&game] {
        return std::chrono::duration<double, std::milli>(clock_type::now() - game.started).count();
    };
    Start start;
    std::optional<Window> window;
    std::optional<Damage> damage;
    std::optional<Start> shown;
    while (!shown && clock_type::now() - game.started < timeout && game.running()) {
        // The timeout only serves to notice a game that ended without showing its menu.
        screen.wait_for_events(20);
        XEvent event;
        while (!shown && screen.next_event(event)) {
            bool look = false;
            if (!window) {
                window = screen.mapped_window_of(event, game.pid);
                if (window) {
                    start.window_ms = since_start();
                    damage = screen.watch_contents(*window);
                    look = true; // a frame may have arrived before the watch began
                }
            } else {
                look = screen.contents_changed(event, *damage);
            }
            if (look && same_picture(screen.patches(*window), reference)) {
                start.frame_ms = since_start();
                shown = start;
            }
        }
    }
    if (damage) {
        screen.stop_watching(*damage);
    }
    return shown;
}

// The settled menu, from a start left running for two seconds.
std::vector<Patch> settled_menu(Screen& screen)
{
    Game game({});
    std::optional<Window> window;
    const auto deadline = clock_type::now() + std::chrono::seconds(20);
    while (!window && clock_type::now() < deadline && game.running()) {
        window = screen.window_of(game.pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!window) {
        return {};
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return screen.patches(*window);
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void run_starts(benchmark::State& state, const std::vector<std::string>& environment)
{
    Screen screen;
    if (!screen.open()) {
        state.SkipWithError(screen.why_not_open());
        return;
    }
    static const std::vector<Patch> reference = settled_menu(screen);
    if (reference.empty()) {
        state.SkipWithError("the game showed no window");
        return;
    }
    std::vector<double> frames;
    std::vector<double> windows;
    for (auto _ : state) {
        const std::optional<Start> start = time_one_start(screen, reference, environment);
        if (!start) {
            state.SkipWithError("no main-menu frame within 20 s");
            return;
        }
        frames.push_back(start->frame_ms);
        windows.push_back(start->window_ms);
        state.SetIterationTime(start->frame_ms / 1000.0);
    }
    state.counters["median_ms"] = median(frames);
    state.counters["window_ms"] = median(windows);
}

void BM_StartToMenuFrame(benchmark::State& state) { run_starts(state, {}); }
BENCHMARK(BM_StartToMenuFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartToMenuFrame_NoShaderCache(benchmark::State& state)
{
    run_starts(state, {"MESA_SHADER_CACHE_DISABLE=true"});
}
BENCHMARK(BM_StartToMenuFrame_NoShaderCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Where the time goes, from inside: a fresh process (forked from this one, which has never touched GLFW
// or GL, so the driver is loaded and set up anew) goes through the steps of Application::init one by
// one, then draws and swaps the first frame and waits for it with glFinish. As in the game, the pad
// starts first and the pictures decode on a second thread from then on, so "textures" is what is left
// to wait for when the window is ready. What this leaves out is the start of the process itself
// (exec and linking the game's libraries) and the X server's share.
struct Phase {
    const char* name;
    double ms;
};

constexpr int phase_count = 6;

void run_phases(int report_fd)
{
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (chdir(ZYNDRA_RUN_DIR) != 0) {
        _exit(1);
    }
    Phase phases[phase_count] = {{"gamepad", 0},  {"glfw_init", 0},      {"window_and_context", 0},
                                 {"textures", 0}, {"main_menu_init", 0}, {"first_frame", 0}};
    auto last = clock_type::now();
    const auto lap = [&](int i) {
        const auto now = clock_type::now();
        phases[i].ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
    };
    // As the game does: the pad first, then the pictures on a second thread while the window is made.
    gamepad_start();
    lap(0);
    std::unique_ptr<PictureBatch> decoding = TextureCatalogue::decode_in_background();
    glfwInit();
    lap(1);
    set_game_window_hints();
    GLFWwindow* window = glfwCreateWindow(1600, 900, "Zyndra", nullptr, nullptr);
    if (window == nullptr) {
        _exit(1);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    lap(2);
    // The child ends with _exit: nothing here is freed.
    TextureCatalogue catalogue(std::move(decoding));
    lap(3);
    ScreenFlow flow;
    Run run;
    PlaySettings settings;
    MainMenu menu(GameContext{flow, catalogue, run, settings, built_in_songs(), {1600.f, 900.f}});
    menu.init();
    lap(4);
    glViewport(0, 0, 1600, 900);
    glClearColor(0.3f, 0.3f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    menu.draw();
    glfwSwapBuffers(window);
    glFinish();
    lap(5);
    double values[phase_count];
    for (int i = 0; i < phase_count; ++i) {
        values[i] = phases[i].ms;
    }
    const ssize_t written = write(report_fd, values, sizeof values);
    _exit(written == static_cast<ssize_t>(sizeof values) ? 0 : 1);
}

void BM_StartupPhasesInProcess(benchmark::State& state)
{
    static const char* const names[phase_count] = {"gamepad_ms",  "glfw_init_ms",      "window_and_context_ms",
                                                   "textures_ms", "main_menu_init_ms", "first_frame_ms"};
    std::vector<double> samples[phase_count];
    std::vector<double> totals;
    for (auto _ : state) {
        int report[2];
        if (pipe(report) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            run_phases(report[1]);
        }
        close(report[1]);
        double values[phase_count] = {};
        const ssize_t got = read(report[0], values, sizeof values);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof values)) {
            state.SkipWithError("the child did not report its phases");
            return;
        }
        double total = 0.0;
        for (int i = 0; i < phase_count; ++i) {
            samples[i].push_back(values[i]);
            total += values[i];
        }
        totals.push_back(total);
        state.SetIterationTime(total / 1000.0);
    }
    for (int i = 0; i < phase_count; ++i) {
        state.counters[names[i]] = median(samples[i]);
    }
    state.counters["total_ms"] = median(totals);
}
BENCHMARK(BM_StartupPhasesInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
