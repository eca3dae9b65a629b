#include "game/song_state.h"

#include <algorithm>

#include "render/texture_catalogue.h"

namespace {
constexpr float beat_pulse = 1.3f;
} // namespace

Arena SongState::arena()
{
    return Arena{&player, &player_bullets, &enemy_bullets, &little_enemies, &structures, texture_catalogue, graphics};
}

void SongState::launch_due_beats()
{
    std::vector<Beat>& beats = beat_timeline->beats;
    const float speed = beat_path_length / beat_launch_lead_ms;
    const Arena world = arena();
    // In timeline order: a beat not yet due holds back all later ones.
    while (launch_index < beats.size()) {
        Beat& beat = beats[launch_index];
        if (!(beat.time <= song_time + beat_launch_lead_ms && !beat.spawned)) {
            break;
        }
        // A circle launched late starts closer and smaller, so it still reaches the mark on time.
        const float elapsed = song_time - beat.time + beat_launch_lead_ms;
        const float distance = beat_path_length - speed * elapsed;
        const float circle_scale = 1.5f - elapsed / 1500.f;
        beat.spawned = true;
        Texture* picture = world.picture(beat.direction % 2 == 1 ? "orange_moving_beat" : "blue_moving_beat");
        spawn_beat_circle(beat.direction, distance, speed, circle_scale, beat.time, &player, picture, beat_circles,
                          graphics);
        ++launch_index;
    }
}

void SongState::fire_due_beats(vec2 window_size)
{
    const std::vector<Beat>& beats = beat_timeline->beats;
    const Arena world = arena();
    while (beat_index < beats.size() && song_time >= beats[beat_index].time) {
        player.scale_by(beat_pulse);
        boss.on_beat(beats[beat_index], window_size, world);
        ++beat_index;
    }
}

void SongState::sweep_missed_beats()
{
    std::erase_if(beat_circles, [this](const BeatCircle& circle) {
        if (song_time - circle.get_hit_time() > static_cast<float>(bad_window)) {
            combo = 0;
            return true;
        }
        return false;
    });
}

namespace {
// How far past an edge something must be before it is gone for good: nothing comes back from there.
constexpr float departure_margin = 100.f;
} // namespace

void SongState::sweep_departed(vec2 window_size)
{
    // The ship has no bounds: what is near it, on the screen or not, may still meet it or be its shot.
    const BoundingBox ship = player.get_bounding_box();
    const float left = std::min(0.f, ship.min_x) - departure_margin;
    const float right = std::max(window_size.x, ship.max_x) + departure_margin;
    const float top = std::min(0.f, ship.min_y) - departure_margin;
    const float bottom = std::max(window_size.y, ship.max_y) + departure_margin;
    std::erase_if(enemy_bullets, [&](const EnemyBullet& shot) {
        const BoundingBox b = shot.get_bounding_box();
        return b.max_x < left || b.min_x > right || b.max_y < top || b.min_y > bottom;
    });
    std::erase_if(little_enemies, [&](const LittleEnemy& enemy) { return enemy.get_bounding_box().min_y > bottom; });
    std::erase_if(player_bullets, [&](const PlayerBullet& bullet) {
        const BoundingBox b = bullet.get_bounding_box();
        return b.max_x < left || b.min_x > right || b.min_y > bottom;
    });
}

void SongState::move_entities(float ms, vec2 window_size)
{
    player.update(ms);
    boss.update(ms, window_size, &player_bullets);

    const float sdt = ms * time_scale;
    for (PlayerBullet& bullet : player_bullets) {
        bullet.update(sdt);
    }
    for (BeatCircle& circle : beat_circles) {
        circle.update(sdt);
    }
    for (LittleEnemy& enemy : little_enemies) {
        enemy.update(sdt, &player);
    }
    const Arena world = arena();
    for (const auto& structure : structures) {
        structure->update(sdt, world);
    }
    for (EnemyBullet& bullet : enemy_bullets) {
        bullet.update(sdt);
    }
}
