#pragma once
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/level.h"
#include "audio/sound_bank.h"
#include "game/arena_painter.h"
#include "game/center_beat_circle.h"
#include "game/game_context.h"
#include "game/health_bar.h"
#include "game/hit_error_meter.h"
#include "game/judgement_log.h"
#include "game/judgement_marks.h"
#include "game/line_log.h"
#include "game/pause_panel.h"
#include "game/quick_retry_hold.h"
#include "game/song_clock.h"
#include "platform/pad/gamepad.h"
#include "player_files/replay.h"
#include "render/background.h"
#include "render/decoded_picture.h"
#include "render/text_renderer.h"
#include "rules/fight_plan.h"
#include "rules/fight_start.h"
#include "rules/finished_play.h"
#include "rules/play_outcome.h"
#include "rules/song_state.h"
#include "rules/song_table.h"

// The seed of every fight of the built-in songs.
inline constexpr uint64_t built_in_fight_seed = 1;

// A song played as a screen: one row of the song table, from the level's setup to its win or loss. The
// play itself is the song state it holds, moved by the rules; around it the level keeps the music and
// effect sounds, the pad's rumble, the health bars, the rings around the ship, the HUD and the drawing, and
// answers what the rules tell it of.
class SongLevel : public Level, private SongEvents {
public:
    // A song played from song select leaves its outcome in `outcome` for the results screen after it; a
    // song of a run has none, and shows its figures on its end overlay instead. With a replay the song is
    // watched: the replay's inputs play it (with its practice), and nothing of it is kept. A song played
    // with a practice is played at its rate, its section on repeat, with no-fail as it asks.
    SongLevel(const GameContext& context, Song song, PlayOutcomeSlot outcome = {},
              std::shared_ptr<const Replay> replay = {}, Practice practice = {});
    ~SongLevel() override;

    // Reads the song's beatmap and music and sets the fight up; false (and a refusal screen) when it
    // cannot start.
    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_key(int key, int action, int mods) override;
    void on_timed_key(int key, int action, int mods, float ms_before_now) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;

    // The row this level plays.
    const Song& song() const { return played; }

    // Song-level setup and the rhythm of play.
    bool load(std::string audio_path, std::string beatmap_path, float boss_health_rate, float max_health);
    // A press of a direction now, as the pad makes it.
    void press_beat(int direction);
    // Reads controller 0 at the start of every update: presses, the ultimate, leaving, steering, rumble.
    void poll_gamepad(float elapsed_ms);
    // Asks the pad to rumble for a while (both motors 0..65535); a new request replaces a running one.
    void set_vibration(unsigned int controller, float duration_ms, unsigned short left_motor,
                       unsigned short right_motor);

    // The play: the ship, the boss, everything in flight, the song time and the counts, under the rules.
    SongState play;
    GameContext context;
    // Paints the ship, the boss and everything in flight.
    ArenaPainter painter{context.catalogue};
    float vibration_time_left = 0.f;
    XINPUT_STATE controller_state;
    SoundBank sound_bank;
    BossHealthBar boss_health_bar;
    HealthBar health_bar;
    Background background;
    CenterBeatCircle orange_centre_circle;
    CenterBeatCircle blue_centre_circle;
    std::unique_ptr<TextRenderer> text_renderer;
    // Why the level could not start; while set, the level shows it and waits for SPACE.
    std::string load_error;
    // Where judged presses are written, when the player asked for it.
    JudgementLog judgement_log;
    // Where each beat's moment at the ring is written, for the tools that measure the game's timing:
    // "<moment, ms on the system's monotonic clock> <beat time, ms>", when ZYNDRA_RING_LOG names a file.
    LineLog ring_log;
    // Keeps the song time with the music as it is heard.
    SongClock song_clock;
    // The practice asked for (a watched replay brings its own).
    Practice asked_practice;
    // The section's repeats the music has followed.
    uint32_t section_repeats_heard = 0;
    // The game's audio offset, in song time at the practice's rate, with the map's own.
    float offset_in_song_ms() const;
    // A library song's own background picture (none: the catalogue's, or nothing).
    std::unique_ptr<Texture> own_background;
    // That picture being decoded on a thread of its own while the beatmap and the music load.
    std::future<DecodedPicture> own_background_decoding;
    // The run's score when the song started: what the song itself made is counted from it.
    int32_t score_at_start = 0;
    // Whether the play's end has been kept (in the scores, and for the results screen): once, the moment
    // it ends, before any key can leave it.
    bool play_kept = false;
    // The map's own offset, added to the game's for this play.
    int32_t map_offset_ms = 0;
    // The play's figures, from its end on: what the end overlay shows in a run.
    std::optional<PlayResults> end_results;
    PlayOutcomeSlot outcome;
    // Whether the end overlay has been drawn: a key can leave only what the player has seen.
    bool end_shown = false;

    // Escape or the pad's Start pauses a running song: the steps and the music stop under the panel.
    void pause();
    // Counts the player back in; then the song goes on, its clock following the music again.
    void resume();
    // Carries out what the panel offers: go on, the song again from its start, or leave it.
    void choose(PauseChoice choice);
    bool paused = false;
    PausePanel pause_panel;
    // While counting back in (ms left): the steps and the music wait for it.
    float count_in_left_ms = 0.f;
    static constexpr float count_in_ms = 1000.f;
    // The moment (monotonic clock, ms) the song's time stands for: that of the last step that moved it.
    double song_moment_ms = 0.0;
    // How long after that moment the music was paused.
    double music_ahead_ms = 0.0;

    // The replay being watched; none while the player plays.
    std::shared_ptr<const Replay> watched;
    bool watching() const { return watched != nullptr; }
    // The next of its inputs to deliver.
    size_t next_watched_input = 0;
    // The steps of the rules played so far: what the inputs are stamped with.
    uint32_t played_steps = 0;
    // What the play does, for its replay: each step's song time and every input, as they reach the rules.
    std::vector<float> recorded_song_times;
    std::vector<ReplayInput> recorded_inputs;
    // How the fight started, for its replay and its check.
    FightStart fight_start;
    // The replay of this play once it has ended (none for a play that was none, or while watching).
    std::shared_ptr<const Replay> kept_replay;

    // What the play shows of its judgements, as the player's options ask: a word at the ring each circle
    // was judged or let go at, and the bar of hit errors under the ship (its windows the rules' own).
    JudgementMarks judgement_marks;
    HitErrorMeter hit_error_meter{play.perfect_window, play.good_window, play.bad_window};
    std::unique_ptr<TextRenderer> mark_text;
    // The quick-retry key held down: the song from its start, as the pause panel's Retry, once held long
    // enough.
    QuickRetryHold quick_retry_hold;

protected:
    // The rules' events, heard and felt: sounds, rumble, the bars and the run's score.
    void on_judged(Grade grade, float pressed_at, float beat_time, int direction) override;
    // A circle let go: its mark at its ring.
    void on_missed(int direction, float beat_time) override;
    // Writes each beat's moment at the ring to the ring log.
    void on_beats_fired(uint64_t first, uint64_t end) override;
    void on_boss_hit() override;
    void on_boss_died() override;
    void on_ship_hit() override;
    void on_ship_died() override;
    void on_enemy_hit() override;
    void on_structure_died() override;
    void on_points(int32_t points) override;

private:
    static double monotonic_ms();
    // One step of a running song: the song clock with the music, then the rules.
    void play_step(float dt);
    // Waits for the song's own picture, if it has one, and shows it when it could be read.
    void take_own_background();
    // Fits the background to the screen: the catalogue's stretched over it, a song's own picture covering
    // it in its own proportions, darkened under the play.
    void place_background();
    // Keeps how the play ended: its row in the scores (a play that reached no circle and was neither won nor
    // lost is none), its figures for the overlay, its outcome for the results screen. Once per play.
    void keep_play(PlayResult result);
    void steer_from_keys();
    // An input of the player: kept for the replay and handed to the rules, in the step about to be played.
    // While a replay is watched, the player's inputs play nothing.
    void take_input(ReplayAction action, float value = 0.f, float ms_before_step_end = 0.f);
    // The ship's steering from the keys or the stick, an input only when it changes.
    void steer(float x);
    // A watched replay's inputs delivered before the step about to be played.
    void play_watched_inputs();
    // The music back at the section's lead-in when the rules went round again.
    void follow_section_repeat();
    // A watched replay far behind its music (the steps dropped a stall) runs the steps it missed at once,
    // undrawn, as a played song's clock catches up.
    void catch_up_with_music(float dt);
    // The play as it ended, in one record: what its scores row, replay and outcome are made from.
    FinishedPlay finished_play(PlayResult result) const;
    // Keys and pad while a replay is watched: pausing and leaving.
    void watch_key(int key, int action);
    // Notes a press or release of a key bound to steering (without steering); false for any other key.
    bool note_steering_key(int key, bool held);

    // Keys on the pause panel; true when the key was the panel's.
    bool pause_panel_key(int key, int action, int mods);
    void draw_pause(const mat3& projection);
    // "REPLAY" at the top while a replay is watched.
    void draw_replay_mark(const mat3& projection);
    // "PRACTICE 1.50x, 0:30-1:10, no-fail" at the top while a song is practised.
    void draw_practice_mark(const mat3& projection);
    // The quick retry's hold as it fills, `held` of the way.
    void draw_retry_hold(const mat3& projection, float held);
    // A run's song's figures and its hits' errors, under the end overlay from `top` down.
    void draw_end_figures(const mat3& projection, float top);
    std::unique_ptr<TextRenderer> figures_text;
    // A judged press's mark and tick, each when the player wants it.
    void show_judged(Grade grade, float error_ms, int direction);
    // The judgement marks and the hit-error meter around the ship.
    void draw_feedback(const mat3& projection);
    // Follows a press or release of a quick-retry key; false for any other key.
    bool quick_retry_key(int key, int action);
    // An update's time for a held quick-retry key; true when it has been held long enough in a running song.
    bool quick_retry_due(float dt);
    // The pad's buttons at the last poll (at first, those held as the level started), so that a press is
    // seen once.
    uint16_t pad_buttons_before = 0;
    // Where the cursor was last seen, in screen units.
    vec2 cursor{0.f, 0.f};

    // Which of each steering action's two keys are held now.
    std::array<bool, 2> steer_left_held{};
    std::array<bool, 2> steer_right_held{};
    // The music is started once, after the lead-in (on the first update when there is none); once it has
    // played to its end it stays silent.
    bool music_started = false;
    bool clock_started = false;
    float lead_in_left_ms = 0.f;
    // A library song's fight, measured from its map; none for the built-in songs.
    std::optional<FightPlan> fight_plan;
    bool refuse_to_start(const std::string& cause);

    Song played;
};
