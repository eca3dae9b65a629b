// Records the golden replays into a folder (tools/record_golden_replays.sh runs it under Xvfb): plays of
// the three built-in songs through the real game (at 60 and 144 Hz, one paused, one practised at 1.50x over
// a section), library maps of every density the fights are balanced over played by the model players (a
// won and a lost play among them), and a replay of extreme inputs. Beside each replay goes its map, and
// "expected.txt" lists each replay with what the rules make of it, to the last bit. Every build of the
// rules must play them all to those figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <GLFW/glfw3.h>

#include "app/application.h"
#include "beatmap/beatmap_reader.h"
#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "player_files/replay_file.h"
#include "player_files/scores_database.h"
#include "rules/fight_balance.h"
#include "rules/fight_simulation.h"
#include "rules/replay_check.h"
#include "rules/replay_song.h"
#include "rules/rules_identity.h"
#include "screens/main_menu.h"
#include "support/extreme_inputs.h"
#include "support/generated_map.h"
#include "support/std_capture.h"
#include "support/tone_file.h"

namespace fs = std::filesystem;

namespace {

Beatmap read_map(const fs::path& file, BeatmapRules rules)
{
    std::ifstream in(file, std::ios::binary);
    return parse_beatmap(in, nullptr, rules);
}

// A person at the keys: each circle pressed on its side's key a little off its beat (a fixed scatter of
// -45..45 ms, some of them good or bad), one in thirty let go, and the ship steered under the boss.
class Autoplayer {
public:
    explicit Autoplayer(double rate) : rate(rate) {}

    // Queues what the player does before the next frame of `frame_ms` ends.
    void act(Application& app, SongLevel& level, double frame_ms)
    {
        const double now = app.steps.frame();
        if (level.paused || level.count_in_left_ms > 0.f) {
            return;
        }
        for (const BeatCircle& circle : level.play.beat_circles) {
            const auto key = std::make_tuple(level.play.section_repeats, circle.get_hit_time(), circle.get_direction());
            if (handled.contains(key)) {
                continue;
            }
            scatter = scatter * 1103515245u + 12345u;
            const int draw = static_cast<int>((scatter >> 16) % 91u);
            const double error = draw - 45;
            const double due_in = (circle.get_hit_time() + error - level.play.song_time) / rate;
            if (due_in > frame_ms) {
                continue;
            }
            handled.insert(key);
            if ((scatter >> 8) % 30u == 0u) {
                continue; // let go
            }
            static constexpr int side_keys[] = {0, GLFW_KEY_J, GLFW_KEY_I, GLFW_KEY_L, GLFW_KEY_K};
            const int direction = circle.get_direction();
            if (direction < 1 || direction > 4) {
                continue;
            }
            const int side = side_keys[direction];
            const double at = std::max(now, now + due_in);
            queue(app, side, GLFW_PRESS, at);
            queue(app, side, GLFW_RELEASE, at + 20.0);
        }
        const float gap = level.play.boss.position.x - level.play.player.position.x;
        const int wanted = gap > 24.f ? GLFW_KEY_D : gap < -24.f ? GLFW_KEY_A : 0;
        if (wanted != steering) {
            if (steering != 0) {
                queue(app, steering, GLFW_RELEASE, now);
            }
            if (wanted != 0) {
                queue(app, wanted, GLFW_PRESS, now);
            }
            steering = wanted;
        }
    }

    static void queue(Application& app, int key, int action, double at_ms)
    {
        InputEvent event;
        event.key = key;
        event.action = action;
        event.at_ms = at_ms;
        app.queue_input(event);
    }

private:
    double rate;
    uint32_t scatter = 2026u;
    int steering = 0;
    std::set<std::tuple<uint32_t, float, int>> handled;
};

struct GamePlay {
    Song song;
    uint64_t seed = 1;
    double frame_ms = 1000.0 / 60.0;
    Practice practice;
    // Escape at this song time and again 1.5 s later (none: never paused).
    float pause_at_ms = -1.f;
    // The song is quit at this song time if it has not ended (none: played to its end).
    float quit_at_ms = std::numeric_limits<float>::max();
};

std::shared_ptr<const Replay> play_in_game(const GamePlay& play)
{
    ::Run run;
    PlaySettings settings;
    settings.fight_seed = play.seed;
    Application app;
    {
        StdCapture quiet(STDOUT_FILENO);
        if (!app.init({1600.f, 900.f}, false, [&](ScreenFlow& flow, TextureCatalogue& catalogue) {
                return std::make_unique<MainMenu>(
                    GameContext{flow, catalogue, run, settings, built_in_songs(), {1600.f, 900.f}});
            })) {
            return nullptr;
        }
        app.flow.queue(std::make_unique<SongLevel>(
            GameContext{app.flow, *app.catalogue, run, settings, built_in_songs(), {1600.f, 900.f}}, play.song,
            PlayOutcomeSlot{}, nullptr, play.practice));
        app.current().done = 1;
        app.update(0.f);
    }
    auto& level = dynamic_cast<SongLevel&>(app.current());
    Autoplayer player(play.practice.rate());
    bool paused_once = false;
    for (int n = 0; level.kept_replay == nullptr && n < 200'000; ++n) {
        if (level.play.state == PlayResult::running && !paused_once && play.pause_at_ms >= 0.f &&
            level.play.song_time >= play.pause_at_ms) {
            paused_once = true;
            const double now = app.steps.frame();
            Autoplayer::queue(app, GLFW_KEY_ESCAPE, GLFW_PRESS, now);
            Autoplayer::queue(app, GLFW_KEY_ESCAPE, GLFW_RELEASE, now + 50.0);
            Autoplayer::queue(app, GLFW_KEY_ESCAPE, GLFW_PRESS, now + 1500.0);
            Autoplayer::queue(app, GLFW_KEY_ESCAPE, GLFW_RELEASE, now + 1550.0);
        }
        if (level.play.state == PlayResult::running && level.play.song_time >= play.quit_at_ms && !level.paused) {
            level.choose(PauseChoice::quit);
            break;
        }
        if (level.play.state == PlayResult::running) {
            player.act(app, level, play.frame_ms);
        }
        app.update(static_cast<float>(play.frame_ms));
    }
    std::shared_ptr<const Replay> replay = level.kept_replay;
    if (replay != nullptr && play.pause_at_ms >= 0.f &&
        std::none_of(replay->inputs.begin(), replay->inputs.end(),
                     [](const ReplayInput& input) { return input.action == ReplayAction::pause; })) {
        std::fprintf(stderr, "the play ended before its pause\n");
        replay = nullptr;
    }
    app.destroy();
    glfwTerminate();
    return replay;
}

struct Recorded {
    std::string name;
    Replay replay;
    fs::path map;
    Song song;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_golden_replays FOLDER\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out / "maps");
    fs::current_path(ZYNDRA_RUN_DIR);
    FMOD::setManualRendering(true); // the song's clock moves by the frames' times alone
    std::vector<Recorded> recorded;
    const auto keep = [&](std::string name, const Replay& replay, const fs::path& map, const Song& song) {
        recorded.push_back({std::move(name), replay, map, song});
        std::printf("recorded %s\n", recorded.back().name.c_str());
    };

    // The built-in songs, played in the game.
    const auto songs = built_in_songs();
    const std::string map_names[] = {"blend_s.osu", "marble_soda.osu", "pokemon.osu"};
    for (size_t i = 0; i < songs.size(); ++i) {
        fs::copy_file(songs[i].beatmap_path(), out / "maps" / map_names[i], fs::copy_options::overwrite_existing);
    }
    const GamePlay game_plays[] = {
        {songs[0], 11, 1000.0 / 60.0, {}},
        {songs[1], 12, 1000.0 / 144.0, {}},
        {songs[2], 13, 1000.0 / 60.0, {}, 9000.f},
        {songs[0], 14, 1000.0 / 60.0, {150, SongSection{20000, 32000}, false}, -1.f, 70000.f},
    };
    const char* game_names[] = {"blend_s", "marble_soda_144hz", "pokemon_paused", "blend_s_practised_1.50x"};
    for (size_t i = 0; i < std::size(game_plays); ++i) {
        const std::shared_ptr<const Replay> replay = play_in_game(game_plays[i]);
        if (replay == nullptr) {
            std::fprintf(stderr, "%s: the game kept no replay\n", game_names[i]);
            return 1;
        }
        const size_t song = i == 3 ? 0 : i;
        keep(game_names[i], *replay, out / "maps" / map_names[song], game_plays[i].song);
    }

    // Library maps of every density the fights are balanced over, played by the model players.
    const struct {
        MapShape shape;
        ModelPlayer player;
        const char* name;
    } library_plays[] = {
        {{"sparse, 0.5/s, 1 min", 60, 0.5}, ModelPlayer::good, "sparse"},
        {{"a long break, 1/s, 1 min", 60, 1, MapPattern::long_break}, ModelPlayer::good, "long_break_sparse"},
        {{"easy, 1.7/s, 30 s", 30, 1.7}, ModelPlayer::perfect, "easy_won"},
        {{"normal, 2/s, 1 min", 60, 2}, ModelPlayer::good, "normal"},
        {{"a long break, 3/s, 1 min", 60, 3, MapPattern::long_break}, ModelPlayer::steady, "long_break"},
        {{"hard, 5/s, 1 min", 60, 5}, ModelPlayer::idle, "hard_lost"},
        {{"streams, 6/s, 1 min", 60, 6, MapPattern::streams}, ModelPlayer::good, "streams"},
        {{"dense, 12/s, 30 s", 30, 12}, ModelPlayer::good, "dense"},
    };
    for (const auto& play : library_plays) {
        const fs::path map = out / "maps" / (std::string(play.name) + ".osu");
        std::ofstream(map) << generated_map(play.shape);
        const Beatmap beatmap = read_map(map, BeatmapRules::library);
        Replay replay;
        FightSimulation(beatmap).play(library_fight_plan(beatmap, 21), play.player, 21, &replay);
        Song song;
        song.title = play.shape.name;
        song.difficulty = "Generated";
        song.from_library = true;
        replay.beatmap_md5 = beatmap_md5(map).value_or("");
        replay.map_title = map_title_of(song);
        replay.map_source = MapSource::library;
        keep(play.name, replay, map, song);
    }

    // Extreme inputs on a short map: the fastest speed, steering flung from side to side, every side pressed
    // and released each step, dashes, the ultimate and resets, and a clock thrown to the float's end.
    {
        const fs::path map = out / "maps" / "extremes.osu";
        std::ofstream(map) << generated_map({"extremes, 4/s, 20 s", 20, 4});
        const Beatmap beatmap = read_map(map, BeatmapRules::library);
        Song song;
        song.title = "extremes, 4/s, 20 s";
        song.difficulty = "Generated";
        song.from_library = true;
        Replay replay;
        replay.seed = 99;
        replay.song_length_ms = 21000;
        replay.beatmap_md5 = beatmap_md5(map).value_or("");
        replay.map_title = map_title_of(song);
        replay.map_source = MapSource::library;
        fill_with_extreme_inputs(replay, 1300, [](uint32_t step) { return static_cast<float>(step % 7) * 9.f; });
        const ReplayCheck check = check_replay(replay, beatmap, song);
        replay.result = check.result;
        replay.score = check.score;
        replay.perfect = check.perfect;
        replay.good = check.good;
        replay.bad = check.bad;
        replay.miss = check.miss;
        replay.max_combo = check.max_combo;
        keep("extremes", replay, map, song);
    }

    // Each replay with what the rules make of it, to the last bit.
    std::ofstream expected(out / "expected.txt");
    expected << "# <replay> <its map> <what the rules make of it, to the last bit>: written by "
                "record_golden_replays with rules "
             << identity_text(current_rules()) << "\n";
    int status = 0;
    for (Recorded& r : recorded) {
        r.replay.game_version = "1.0.0";
        r.replay.played_at = "2026-12-18T12:00:00Z";
        r.replay.player_name.clear();
        stamp_rules(r.replay);
        const Beatmap beatmap = read_map(r.map, r.song.from_library ? BeatmapRules::library : BeatmapRules::built_in);
        const ReplayCheck check = check_replay(r.replay, beatmap, r.song);
        if (!check.matches(r.replay)) {
            std::fprintf(stderr, "%s does not play to its own figures: %s\n", r.name.c_str(),
                         check.line(r.replay).c_str());
            status = 1;
        }
        if (!write_replay_file(out / (r.name + ".zrp"), r.replay)) {
            std::fprintf(stderr, "%s: cannot be written\n", r.name.c_str());
            return 1;
        }
        expected << r.name << ".zrp maps/" << r.map.filename().string() << " " << check.exact_line(r.replay) << "\n";
    }
    return status;
}
