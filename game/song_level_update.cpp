// One frame of a song level: the song clock, the beats, motion, collisions, damage, score and the end.
#include <chrono>
#include <cstdio>
#include <optional>

#include "app/screen_size.h"
#include "app/step_clock.h"
#include "game/song_clock.h"
#include "game/song_level.h"
#include "rules/rule_steps.h"

// The frame loop's steps are the rules' steps, and the screen is the arena.
static_assert(StepClock::step_ms == rule_step_ms);
static_assert(logical_screen_size.x == arena_size.x && logical_screen_size.y == arena_size.y);

void SongLevel::on_judged(Grade grade, float pressed_at, float beat_time, int direction)
{
    judgement_log.record(pressed_at, beat_time, grade_name(grade));
    show_judged(grade, pressed_at - beat_time, direction);
    switch (grade) {
    case Grade::perfect: sound_bank.play_perfect_timing(); break;
    case Grade::good: sound_bank.play_good_timing(); break;
    case Grade::bad: sound_bank.play_bad_timing(); break;
    }
}

void SongLevel::on_boss_hit()
{
    sound_bank.play_boss_hit();
    boss_health_bar.set_fraction(play.boss.get_health() / play.boss.get_max_health());
}

void SongLevel::on_boss_died()
{
    sound_bank.play_boss_death();
    sound_bank.set_music_paused(true);
}

void SongLevel::on_ship_hit()
{
    sound_bank.play_player_hit();
    set_vibration(0, 500.f, 32000, 32000);
    health_bar.set_fraction(play.player.get_health() / play.max_health);
    // From half health down the music grows distorted and reverberant, more the lower the health.
    if (play.player.get_health() <= play.max_health / 2.f) {
        sound_bank.set_effects_bypass(false);
        sound_bank.set_effects_mix(1.f - play.player.get_health() / play.max_health);
    } else {
        sound_bank.set_effects_bypass(true);
    }
}

void SongLevel::on_ship_died()
{
    sound_bank.play_player_death();
    sound_bank.set_music_paused(true);
}

void SongLevel::on_enemy_hit() { sound_bank.play_enemy_hit(); }

void SongLevel::on_structure_died() { sound_bank.play_structure_death(); }

void SongLevel::on_points(int32_t points)
{
    // A replay watched adds nothing to the run's score; the HUD shows its own.
    if (!watching()) {
        context.run.score += points;
    }
}

double SongLevel::monotonic_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SongLevel::on_beats_fired(uint64_t first, uint64_t end)
{
    if (!ring_log.is_open()) {
        return;
    }
    // The step stands for the moment step_lag_ms before now; by then the song time had run past each
    // beat fired in it by the difference.
    const double step_moment_ms = monotonic_ms() - step_lag_ms;
    for (uint64_t i = first; i < end; ++i) {
        const double beat_ms = play.beat_timeline->beats[i].time;
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%.3f %.3f\n", step_moment_ms - (play.song_time - beat_ms), beat_ms);
        if (length > 0) {
            ring_log.write({line, static_cast<size_t>(length)});
        }
    }
}

bool SongLevel::update(float dt)
{
    // The moment this step stands for: it runs step_lag_ms after it.
    const double moment_ms = monotonic_ms() - step_lag_ms;
    poll_gamepad(dt);
    if (quick_retry_due(dt)) {
        choose(PauseChoice::retry);
        return true;
    }
    // Paused or counting in, the steps stand still but the sound goes on: the effects still sounding play
    // out, and the silent output keeps its time, as a sound card would.
    if (paused) {
        sound_bank.update();
        return true;
    }
    if (count_in_left_ms > 0.f) {
        sound_bank.update();
        count_in_left_ms -= dt;
        if (count_in_left_ms > 0.f) {
            return true;
        }
        count_in_left_ms = 0.f;
        // The music goes on from now, after this step's time: the song goes on with it from the next step.
        // Moving the song through this step as well would put it a step ahead of the music heard, which
        // the clock would take a second to see.
        sound_bank.set_music_paused(false);
        // It stopped music_ahead_ms after the moment of the song's last step, and starts again this long
        // after the moment the song now stands at: the clock is told the difference.
        // Those are the player's milliseconds: at the practice's rate each holds `rate` of the song's.
        song_clock.music_moved((music_ahead_ms - (monotonic_ms() - moment_ms)) * play.practice.rate());
        song_moment_ms = moment_ms;
        // The ship steers as the keys are held now: those pressed or let go on the panel or counting in too.
        steer_from_keys();
        return true;
    }
    // The marks and ticks fade with the song's steps: they wait while it is paused or counted back in.
    judgement_marks.advance(dt);
    hit_error_meter.advance(dt);
    if (play.state == PlayResult::running && load_error.empty()) {
        play_step(dt);
        song_moment_ms = moment_ms;
    }
    // Kept in the step the song ends, before any key can leave the result.
    if (play.state != PlayResult::running && !play_kept) {
        keep_play(play.state);
    }
    return true;
}

void SongLevel::play_step(float dt)
{
    // A watched replay's inputs come where the player's would: before the step they were made before. Its
    // steps done, it is over.
    if (watching()) {
        play_watched_inputs();
        if (played_steps >= watched->song_times.size()) {
            done = 1;
            return;
        }
    }

    // The music starts after the lead-in, on the first update when there is none; the clock runs with the
    // steps until then, and after it follows the music as it is heard where the audio can say. At another
    // rate a step of the game is `rate` steps of the song, and so is the music heard over it.
    const float song_dt = dt * play.practice.rate();
    const float offset_ms = offset_in_song_ms();
    if (!music_started) {
        // A section starts at its lead-in, the music with it; one at the song's start, as the song does.
        const float begin = play.section_lead_in_start_ms();
        if (!clock_started) {
            clock_started = true;
            if (begin > 0.f) {
                lead_in_left_ms = 0.f;
            }
            // The player hears the music offset_ms later than it plays: the song is that much behind it.
            play.song_time = begin - lead_in_left_ms - offset_ms;
        } else {
            play.song_time += song_dt;
            lead_in_left_ms -= song_dt;
        }
        if (lead_in_left_ms <= song_dt / 2.f) {
            sound_bank.play_music();
            if (begin > 0.f) {
                sound_bank.move_music_to(begin);
            }
            music_started = true;
        }
    } else {
        // After the music's end the clock goes on with the steps, to the song's length.
        std::optional<double> heard;
        if (sound_bank.is_playing(sound_bank.get_music_channel())) {
            heard = sound_bank.music_heard_ms();
        }
        if (heard) {
            *heard -= step_lag_ms * play.practice.rate() + offset_ms;
        }
        play.song_time = static_cast<float>(song_clock.advance(play.song_time, song_dt, heard));
    }
    // A replay's song follows the clock of its play, which followed the music as it was heard then.
    if (watching()) {
        play.song_time = watched->song_times[played_steps];
    } else {
        recorded_song_times.push_back(play.song_time);
    }
    ++played_steps;
    play.step(song_dt, {screen_width, screen_height});
    follow_section_repeat();
    if (watching()) {
        catch_up_with_music(dt);
    }
    boss_health_bar.set_fraction(play.boss.get_health() / play.boss.get_max_health());
    sound_bank.update();
}

void SongLevel::catch_up_with_music(float dt)
{
    if (!music_started || !sound_bank.is_playing(sound_bank.get_music_channel())) {
        return;
    }
    const std::optional<double> heard_ms = sound_bank.music_heard_ms();
    if (!heard_ms) {
        return;
    }
    // Where the music is heard, in the song time of the play, which had its own offsets.
    const float rate = play.practice.rate();
    const double heard = *heard_ms - step_lag_ms * rate - (watched->audio_offset_ms * rate + watched->map_offset_ms);
    // A second of steps at most per update: a replay whose times run nowhere near its music cannot hold
    // the game still.
    constexpr int most_steps = 60;
    for (int i = 0; i < most_steps && play.state == PlayResult::running && played_steps < watched->song_times.size() &&
                    heard - watched->song_times[played_steps] > song_clock_far_ms;
         ++i) {
        play_watched_inputs();
        play.song_time = watched->song_times[played_steps];
        ++played_steps;
        play.step(dt * rate, {screen_width, screen_height});
        follow_section_repeat();
    }
}

float SongLevel::offset_in_song_ms() const
{
    return static_cast<float>(context.settings.options.audio_offset_ms) * play.practice.rate() +
           static_cast<float>(map_offset_ms);
}

void SongLevel::follow_section_repeat()
{
    if (play.section_repeats == section_repeats_heard) {
        return;
    }
    section_repeats_heard = play.section_repeats;
    // The section came round again: the music goes back with it, and the clock follows it from there.
    sound_bank.move_music_to(play.song_time + offset_in_song_ms());
    song_clock = SongClock{};
}
