// The busiest scene a song level shows, shared by the picture test and the frame benchmarks: the first
// song's real level with 200 player bullets, 50 enemy shots, 30 beat circles, 40 little enemies, 2
// structures, 5 bursts of 100 particles and the HUD. Everything is placed by formula, and the bursts draw
// from a fight's generator seeded here, so the scene is the same on every run.
#pragma once
#include <cstdlib>
#include <memory>

#include "entities/spawning.h"
#include "game/song_level.h"

inline void fill_busiest_scene(SongLevel& level)
{
    constexpr float width = 1600.f;
    // Player bullets across the whole screen, in both pictures.
    for (int i = 0; i < 200; ++i) {
        const vec2 at{40.f + static_cast<float>((i * 37) % 1520), 60.f + static_cast<float>((i * 53) % 780)};
        spawn_bullet(at, 1.57f, {0.5f, 0.5f}, 10.f, 800.f,
                     i % 2 == 0 ? ArenaPicture::strong_shot : ArenaPicture::round_shot, level.play.player_bullets);
    }
    // Two structures where the boss raises them, a healing one and a shooting one.
    spawn_structure(0, &level.play.boss, {width / 4.f, 300.f}, level.play.structures);
    spawn_structure(2, &level.play.boss, {width * 3.f / 4.f, 300.f}, level.play.structures);
    // Their shots on the way down to the ship.
    for (int i = 0; i < 50; ++i) {
        const vec2 from{width * (i % 2 == 0 ? 0.25f : 0.75f), 300.f + static_cast<float>(i / 2) * 16.f};
        spawn_fish(from, level.play.player.position - from, level.play.enemy_bullets);
    }
    // Beat circles closing in from all four sides.
    for (int i = 0; i < 30; ++i) {
        const int direction = 1 + i % 4;
        const float distance = 20.f + static_cast<float>(i / 4) * 60.f;
        spawn_beat_circle(direction, distance, 0.3f, 1.5f - distance / 1000.f, 0.f, &level.play.player,
                          direction % 2 == 1 ? ArenaPicture::orange_circle : ArenaPicture::blue_circle,
                          level.play.beat_circles);
    }
    // Little enemies sinking over the upper half.
    for (int i = 0; i < 40; ++i) {
        const vec2 at{80.f + static_cast<float>((i * 151) % 1440), 120.f + static_cast<float>((i * 71) % 360)};
        spawn_little_enemy(at, level.play.little_enemies);
    }
    // Five bursts a few frames after the hits, their squares spread out.
    FightRandom random(1);
    for (int i = 0; i < 5; ++i) {
        auto emitter = std::make_unique<ParticleEmitter>(
            vec2{200.f + static_cast<float>(i) * 300.f, 250.f + static_cast<float>(i % 2) * 200.f}, 100);
        emitter->emit(random);
        for (int step = 0; step < 8; ++step) {
            emitter->update(16.f);
        }
        level.play.particle_emitters.push_back(std::move(emitter));
    }
    level.play.combo = 42;
    level.play.ult_charge = 57.f;
    level.context.run.score = 123456;
    level.boss_health_bar.set_fraction(0.6f);
}
