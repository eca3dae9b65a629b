// One frame of a song level: the song clock, the beats, motion, collisions, damage, score and the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "game/song_clock.h"
#include "game/song_level.h"

namespace {
constexpr float contact_damage = 0.5f;
constexpr float charge_per_boss_hit = 3.f;
constexpr float charge_per_enemy_kill = 2.f;
constexpr int particles_per_burst = 100;
constexpr float charge_cap = 100.f;
} // namespace

void SongLevel::burst(vec2 where)
{
    auto emitter = std::make_unique<ParticleEmitter>(where, particles_per_burst);
    emitter->emit();
    particle_emitters.push_back(std::move(emitter));
}

void SongLevel::damage_player(vec2 where)
{
    sound_bank.play_player_hit();
    set_vibration(0, 500.f, 32000, 32000);
    burst(where);
    player.add_health(-contact_damage);
    health_bar.set_fraction(player.get_health() / max_health);
    // From half health down the music grows distorted and reverberant, more the lower the health.
    if (player.get_health() <= max_health / 2.f) {
        sound_bank.set_effects_bypass(false);
        sound_bank.set_effects_mix(1.f - player.get_health() / max_health);
    } else {
        sound_bank.set_effects_bypass(true);
    }
    if (player.get_health() <= 0.f) {
        sound_bank.play_player_death();
        player.deactivate();
        state = level_lost;
        sound_bank.set_music_paused(true);
    }
}

void SongLevel::log_beats_at_ring(uint64_t first_fired)
{
    if (!ring_log.is_open()) {
        return;
    }
    // The step stands for the moment step_lag_ms before now; by then the song time had run past each
    // beat fired in it by the difference.
    const double step_moment_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count() -
        step_lag_ms;
    for (uint64_t i = first_fired; i < beat_index; ++i) {
        const double beat_ms = beat_timeline->beats[i].time;
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%.3f %.3f\n", step_moment_ms - (song_time - beat_ms), beat_ms);
        if (length > 0) {
            ring_log.write({line, static_cast<size_t>(length)});
        }
    }
}

bool SongLevel::update(float dt)
{
    poll_gamepad(dt);
    if (state == level_running && load_error.empty()) {
        play_step(dt);
    }
    // Offered in the step the song ends, before any key can leave the result.
    if (state != level_running && !best_score_offered) {
        offer_best_score();
    }
    return true;
}

void SongLevel::play_step(float dt)
{

    // The music starts on the first update; the clock runs from the second, following the music as it
    // is heard where the audio can say.
    const float offset_ms = static_cast<float>(context.settings.options.audio_offset_ms);
    if (!music_started) {
        sound_bank.play_music();
        music_started = true;
        // The player hears the music offset_ms later than it plays: the song is that much behind it.
        song_time -= offset_ms;
    } else {
        // After the music's end the clock goes on with the steps, to the song's length.
        std::optional<double> heard;
        if (sound_bank.is_playing(sound_bank.get_music_channel())) {
            heard = sound_bank.music_heard_ms();
        }
        if (heard) {
            *heard -= step_lag_ms + offset_ms;
        }
        song_time = static_cast<float>(song_clock.advance(song_time, dt, heard));
    }
    if (song_time > static_cast<float>(song_length)) {
        state = level_lost;
        return;
    }

    boss_health_bar.set_fraction(boss.get_health() / boss.get_max_health());
    launch_due_beats();
    const uint64_t first_fired = beat_index;
    fire_due_beats({screen_width, screen_height});
    log_beats_at_ring(first_fired);
    sweep_missed_beats();

    // At most one bullet hits the boss, and at most one that left through the top is dropped, per update.
    for (auto b = player_bullets.begin(); b != player_bullets.end(); ++b) {
        if (boss.collides_with(*b)) {
            sound_bank.play_boss_hit();
            boss.add_health(-b->get_damage());
            boss_health_bar.set_fraction(boss.get_health() / boss.get_max_health());
            player_bullets.erase(b);
            ult_charge += charge_per_boss_hit;
            if (boss.get_health() <= 0.f) {
                sound_bank.play_boss_death();
                context.run.score += combo * 1000;
                state = level_won;
                sound_bank.set_music_paused(true);
                return;
            }
            break;
        }
        if (b->get_bounding_box().max_y < 0.f) {
            player_bullets.erase(b);
            break;
        }
    }

    move_entities(dt, {screen_width, screen_height});
    sweep_departed({screen_width, screen_height});

    // One contact with the ship per update from the enemies, and one from their shots: the first one
    // touching it is used up and hurts it.
    const auto first_contact = [this](auto& list) {
        const auto hit =
            std::find_if(list.begin(), list.end(), [this](const auto& o) { return player.collides_with(o); });
        if (hit != list.end()) {
            const vec2 where = hit->position;
            list.erase(hit);
            damage_player(where);
        }
    };
    first_contact(little_enemies);
    if (state != level_running) {
        return;
    }
    first_contact(enemy_bullets);
    if (state != level_running) {
        return;
    }

    // A bullet is used up by the first enemy or structure it touches, enemies first; five hits destroy
    // a structure.
    for (auto b = player_bullets.begin(); b != player_bullets.end();) {
        const auto enemy = std::find_if(little_enemies.begin(), little_enemies.end(),
                                        [&](const LittleEnemy& e) { return e.collides_with(*b); });
        if (enemy != little_enemies.end()) {
            sound_bank.play_enemy_hit();
            burst(enemy->position);
            ult_charge += charge_per_enemy_kill;
            context.run.score += combo * 100;
            little_enemies.erase(enemy);
            b = player_bullets.erase(b);
            continue;
        }
        const auto hit =
            std::find_if(structures.begin(), structures.end(), [&](const auto& s) { return s->collides_with(*b); });
        if (hit == structures.end()) {
            ++b;
            continue;
        }
        b = player_bullets.erase(b);
        Structure* structure = hit->get();
        structure->hit_points -= 1;
        if (structure->hit_points < 1) {
            auto& slots = boss.structure_slots;
            if (slots[0] == structure) {
                slots[0] = nullptr;
            } else if (slots[1] == structure) {
                slots[1] = nullptr;
            } else if (slots[2] == structure) {
                slots[2] = nullptr;
            }
            sound_bank.play_structure_death();
            boss.on_structure_destroyed(structure, song_time);
            structures.erase(hit);
        }
    }

    for (const auto& emitter : particle_emitters) {
        emitter->update(dt);
    }
    std::erase_if(particle_emitters, [](const auto& emitter) { return emitter->get_alive_count() == 0; });

    if (ult_charge > charge_cap) {
        ult_charge = charge_cap;
    }
    sound_bank.update();
}
