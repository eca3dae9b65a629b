// Setting a song level up and tearing it down.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <GLFW/glfw3.h>

#include "beatmap/beatmap_reader.h"
#include "game/song_level.h"
#include "player_files/player_library.h"
#include "presence/rich_presence.h"
#include "render/scaled_picture.h"
#include "render/texture_catalogue.h"
#include "rules/fight_balance.h"
#include "rules/fight_plan.h"
#include "rules/finished_play.h"
#include "rules/replay_song.h"

namespace {
// The game that played a replay, written in it.
constexpr const char* game_version = ZYNDRA_VERSION;
} // namespace

SongLevel::SongLevel(const GameContext& game, Song song, PlayOutcomeSlot outcome_slot,
                     std::shared_ptr<const Replay> replay, Practice practice)
    : Level(game.screen_size.x, game.screen_size.y), context(game), asked_practice(practice),
      outcome(std::move(outcome_slot)), watched(std::move(replay)), played(std::move(song))
{
    play.events = this;
    boss_health_bar.set_texture(context.catalogue.get("boss_health_bar"));
}

SongLevel::~SongLevel() = default;

bool SongLevel::init()
{
    judgement_log = JudgementLog::from_environment();
    ring_log = LineLog::from_environment("ZYNDRA_RING_LOG");
    background.set_texture(context.catalogue.get(played.background));
    if (!played.background_file.empty()) {
        // A library song brings its own picture: decoded and scaled down while the beatmap and the music
        // load, so a large one does not hold the window still.
        const std::string picture = (std::filesystem::path(played.folder) / played.background_file).string();
        const PictureSize screen{static_cast<int32_t>(screen_width), static_cast<int32_t>(screen_height)};
        own_background_decoding = std::async(std::launch::async, [picture, screen] {
            return scaled_to_cover(DecodedPicture::from_file(picture), screen);
        });
    }
    score_at_start = context.run.score;
    // The designed run is the same fight every time, for every player; a player's own song has its own
    // chances each play. One seed asked for (--seed) holds for every song.
    if (watching()) {
        play.seed = watched->seed;
    } else if (context.settings.fight_seed) {
        play.seed = *context.settings.fight_seed;
    } else if (played.from_library) {
        play.seed = std::random_device{}() | static_cast<uint64_t>(std::random_device{}()) << 32;
    } else {
        play.seed = built_in_fight_seed;
    }
    play.random.reseed(play.seed);
    // A library map may have an offset of its own, learned from a play or set in song select.
    if (watching()) {
        map_offset_ms = watched->map_offset_ms;
    } else if (played.from_library && context.library != nullptr) {
        map_offset_ms = context.library->map_offset(played.beatmap_path());
    }
    const bool loaded = load(played.audio_path(), played.beatmap_path(), played.boss_health_rate, played.max_health);
    // The pad's buttons held down from the screen before (Start, say, from the last song's end) are no
    // presses until they go down again.
    if (XINPUT_STATE pad; XInputGetState(0, &pad) == pad_connected) {
        pad_buttons_before = pad.Gamepad.wButtons;
    }
    // A steering key held down from the screen before steers from the start.
    if (GLFWwindow* window = glfwGetCurrentContext(); window != nullptr && loaded && !watching()) {
        const KeyBindings& keys = context.settings.options.keys;
        for (size_t slot = 0; slot < 2; ++slot) {
            const auto is_down = [&](int key) { return key != 0 && glfwGetKey(window, key) == GLFW_PRESS; };
            steer_left_held[slot] = is_down(keys.of(KeyAction::steer_left)[slot]);
            steer_right_held[slot] = is_down(keys.of(KeyAction::steer_right)[slot]);
        }
        steer_from_keys();
    }
    return loaded;
}

void SongLevel::on_mouse_move(double x, double y)
{
    cursor = {static_cast<float>(x), static_cast<float>(y)};
    play.player.set_cursor_position(cursor);
    // On the pause panel the row under the cursor is the one chosen. A watched replay's pause has no panel.
    if (paused && !watching()) {
        const int row = PausePanel::row_at(cursor, {screen_width, screen_height});
        if (row >= 0) {
            pause_panel.chosen = row;
        }
    }
}

void SongLevel::on_mouse_click(vec2)
{
    const int row = PausePanel::row_at(cursor, {screen_width, screen_height});
    if (paused && !watching() && row >= 0) {
        pause_panel.chosen = row;
        choose(pause_panel.choice());
    }
}

bool SongLevel::refuse_to_start(const std::string& cause)
{
    load_error = cause;
    std::fprintf(stderr, "The level cannot start: %s\n", cause.c_str());
    return false;
}

bool SongLevel::load(std::string audio_path, std::string beatmap_path, float boss_health_rate, float max_health_value)
{
    // The HUD font first, so that a level that cannot start can still say why.
    text_renderer = std::make_unique<TextRenderer>("BigNoodleTooOblique.ttf", 48);
    figures_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    mark_text = std::make_unique<TextRenderer>("BigNoodleTooOblique.ttf", 30);

    Beatmap beatmap;
    {
        std::ifstream beatmap_file(beatmap_path);
        if (!beatmap_file) {
            return refuse_to_start(beatmap_path + ": the file cannot be opened");
        }
        try {
            beatmap = parse_beatmap(beatmap_file, stdout,
                                    played.from_library ? BeatmapRules::library : BeatmapRules::built_in);
        } catch (const std::exception& error) {
            return refuse_to_start(beatmap_path + ": " + error.what());
        }
        // A file in some other format reads as a map without sections: there would be nothing to play.
        if (beatmap.hitObjects.empty()) {
            return refuse_to_start(beatmap_path + ": no hit objects");
        }
        if (const std::optional<std::string> problem = map_timing_problem(beatmap, true)) {
            return refuse_to_start(beatmap_path + ": " + *problem);
        }
        play.beat_timeline = std::make_unique<BeatTimeline>(beatmap);
        // A map that names no title or artist goes by its row's names (the file's name, "Unknown artist").
        const std::string& song_title = beatmap.metadata.title.empty() ? played.title : beatmap.metadata.title;
        const std::string& artist = beatmap.metadata.artist.empty() ? played.artist : beatmap.metadata.artist;
        title = song_title + " - " + (artist.empty() ? "Unknown artist" : artist);
    }

    const Practice& chosen = watching() ? watched->practice : asked_practice;
    // Music at another rate is stretched as it streams.
    const bool stretched = chosen.rate_percent != 100;
    if (!(sound_bank.init() && sound_bank.load_sounds() &&
          sound_bank.load_music(audio_path, played.stream_music || stretched) && sound_bank.init_effects())) {
        std::printf("DID NOT LOAD FMOD\n");
        return refuse_to_start("the audio could not be loaded (" + audio_path + " and data/audio/)");
    }
    std::printf("FMOD loaded sounds and music");
    const PlayerOptions& options = context.settings.options;
    sound_bank.set_volumes(options.master_volume, options.music_volume, options.effects_volume);
    // The song ends where its music does; a replay ends where the music it was played to did.
    uint32_t music_length = 0;
    sound_bank.get_music_length(&music_length, FMOD_TIMEUNIT_MS);
    const uint32_t song_length = watching() ? watched->song_length_ms : music_length;
    // The fight a replay's check sets up too: a player's song gets one measured from its map, as far as its
    // music goes, and starts early enough for its first circle to fly its whole way.
    Song as_loaded = played;
    as_loaded.boss_health_rate = boss_health_rate;
    as_loaded.max_health = max_health_value;
    fight_start = fight_start_of(as_loaded, beatmap, play.seed, song_length, chosen);
    fight_plan = fight_start.plan;
    if (fight_plan) {
        lead_in_left_ms = fight_plan->lead_in_ms;
    }
    if (const std::string refusal = chosen.section ? section_refusal(*chosen.section, song_length) : "";
        !refusal.empty()) {
        return refuse_to_start("the section practised cannot be played (" + refusal + ")");
    }
    if (stretched && !sound_bank.set_music_tempo(chosen.rate())) {
        return refuse_to_start("the music cannot be played at " + rate_text(chosen.rate_percent));
    }
    done = 0;

    health_bar.set_texture(context.catalogue.get("healthbar"));
    health_bar.init();
    const BoundingBox hp_bbox = health_bar.get_bounding_box();
    health_bar.set_scale({1.f, 1.f});
    health_bar.set_position({(hp_bbox.max_x - hp_bbox.min_x) / 2.f, 50.f});
    health_bar.set_rotation(0.f);

    // The picture covers the whole screen, whatever its size.
    take_own_background();
    background.init();
    place_background();

    if (!start_fight(play, fight_start)) {
        return refuse_to_start("the boss could not be set up");
    }
    health_bar.set_fraction(1.f);

    // Friends see which song is being played.
    update_presence(get_title());

    boss_health_bar.init();
    boss_health_bar.set_rotation(0.f);
    const BoundingBox bhp_bbox = boss_health_bar.get_bounding_box();
    boss_health_bar.set_position({screen_width / 2.f, (bhp_bbox.max_y + bhp_bbox.min_y) / 2.f});

    orange_centre_circle.init(true, context.catalogue.get("orange_moving_beat"));
    blue_centre_circle.init(false, context.catalogue.get("blue_moving_beat"));
    return true;
}

void SongLevel::destroy()
{
    play.boss.hitboxes.clear();
    play.player_bullets.clear();
    play.beat_circles.clear();
    play.little_enemies.clear();
    play.structures.clear();
    play.particle_emitters.clear();
    play.boss.structure_slots = {};
    play.enemy_bullets.clear();
    orange_centre_circle.destroy();
    blue_centre_circle.destroy();
    health_bar.destroy();
    boss_health_bar.destroy();
    sound_bank.release();
    // Closing the game in the middle of a song quits it.
    if (load_error.empty() && clock_started) {
        keep_play(PlayResult::quit);
    }
}

void SongLevel::take_own_background()
{
    if (!own_background_decoding.valid()) {
        return;
    }
    // One that cannot be read leaves the screen without.
    own_background = std::make_unique<Texture>();
    if (own_background->upload(own_background_decoding.get())) {
        background.set_texture(own_background.get());
    } else {
        own_background.reset();
    }
}

void SongLevel::place_background()
{
    if (own_background == nullptr) {
        background.cover_screen(screen_width, screen_height);
        return;
    }
    const float cover = std::max(screen_width / static_cast<float>(own_background->width),
                                 screen_height / static_cast<float>(own_background->height));
    background.set_rotation(0.f);
    background.set_scale({cover, cover});
    background.set_position({screen_width / 2.f, screen_height / 2.f});
    background.color = {0.45f, 0.45f, 0.45f};
}

void SongLevel::keep_play(PlayResult result)
{
    if (play_kept) {
        return;
    }
    play_kept = true;
    // For whoever watches the game's output: how and when the fight ended.
    if (fight_ended(result)) {
        std::printf("The song is %s at %.1f s\n", result == PlayResult::won ? "won" : "lost", play.song_time / 1000.f);
    }
    end_results = results_of(play.record);
    // A replay watched keeps nothing: it was kept when it was played.
    if (watching()) {
        return;
    }
    const FinishedPlay finished = finished_play(result);
    std::shared_ptr<const Replay> replay;
    bool kept = false;
    if (finished.counts()) {
        replay = std::make_shared<const Replay>(replay_of(finished));
        kept_replay = replay;
        if (context.library != nullptr) {
            const std::optional<std::string> replay_file = context.library->keep_replay(*replay);
            kept = context.library->record_play(played.beatmap_path(), scores_row_of(finished, replay_file));
        }
    }
    if (outcome != nullptr) {
        outcome->emplace(outcome_of(finished, kept, replay));
    }
}

FinishedPlay SongLevel::finished_play(PlayResult result) const
{
    FinishedPlay finished;
    finished.title = map_title_of(played);
    finished.beatmap_path = played.beatmap_path();
    if (context.library != nullptr) {
        finished.beatmap_md5 = context.library->md5_of(played.beatmap_path()).value_or("");
    }
    if (finished.beatmap_md5.empty()) {
        finished.beatmap_md5 = ::beatmap_md5(played.beatmap_path()).value_or("");
    }
    finished.map_source = played.from_library ? MapSource::library : MapSource::built_in;
    finished.game_version = game_version;
    finished.played_at = utc_timestamp(std::chrono::system_clock::now());
    finished.seed = play.seed;
    finished.audio_offset_ms = context.settings.options.audio_offset_ms;
    finished.map_offset_ms = map_offset_ms;
    finished.song_length_ms = fight_start.song_length_ms;
    finished.practice = play.practice;
    finished.result = result;
    finished.score = context.run.score - score_at_start;
    finished.results = *end_results;
    finished.song_times = recorded_song_times;
    finished.inputs = recorded_inputs;
    return finished;
}
