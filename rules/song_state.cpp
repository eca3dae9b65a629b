#include "rules/song_state.h"

#include <algorithm>
#include <cmath>

#include "entities/spawning.h"

namespace {
constexpr float beat_pulse = 1.3f;
constexpr float contact_damage = 0.5f;
constexpr float charge_per_boss_hit = 3.f;
constexpr float charge_per_enemy_kill = 2.f;
constexpr int particles_per_burst = 100;
constexpr float charge_cap = 100.f;
// How long a practised section's lead-in is: the whole flight of its first circles.
constexpr float section_lead_in_ms = 2000.f;

// What each grade fires and what it does to the combo and the charge.
struct GradeShot {
    vec2 scale;
    float damage;
    float speed;
    bool keeps_combo;
    float charge;
};
constexpr GradeShot perfect_shot{{0.5f, 0.5f}, 10.f, 5000.f, true, 1.f};
constexpr GradeShot good_shot{{0.5f, 0.5f}, 5.f, 1500.f, true, 0.5f};
constexpr GradeShot bad_shot{{1.f, 1.f}, 3.f, 800.f, false, 0.f};
} // namespace

namespace {
// Nobody listening: the events go nowhere.
SongEvents nobody;
} // namespace

SongEvents& SongState::tell() { return events != nullptr ? *events : nobody; }

Arena SongState::arena() { return Arena{&player, &player_bullets, &enemy_bullets, &little_enemies, &structures}; }

void SongState::launch_due_beats()
{
    std::vector<Beat>& beats = beat_timeline->beats;
    const float speed = beat_path_length / beat_launch_lead_ms;
    if (launch_index == 0) {
        record.reserve(beats.size());
    }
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
        const ArenaPicture picture = beat.direction % 2 == 1 ? ArenaPicture::orange_circle : ArenaPicture::blue_circle;
        spawn_beat_circle(beat.direction, distance, speed, circle_scale, beat.time, &player, picture, beat_circles);
        ++launch_index;
    }
}

void SongState::fire_due_beats(vec2 window_size)
{
    const std::vector<Beat>& beats = beat_timeline->beats;
    const Arena world = arena();
    while (beat_index < beats.size() && song_time >= beats[beat_index].time) {
        player.scale_by(beat_pulse);
        boss.on_beat(beats[beat_index], window_size, world, random);
        ++beat_index;
    }
}

void SongState::sweep_missed_beats()
{
    std::erase_if(beat_circles, [this](const BeatCircle& circle) {
        if (song_time - circle.get_hit_time() > static_cast<float>(bad_window)) {
            combo = 0;
            record.missed(circle.get_hit_time());
            tell().on_missed(circle.get_direction(), circle.get_hit_time());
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

void SongState::press_beat_at(int direction, float pressed_at)
{
    const float angle = player.get_rotation() + 1.57f;
    const vec2 ship_at = player.get_position();

    // The oldest circle of this direction within the window; circles are in launch order, so the first
    // one outside the window ends the search.
    for (auto c = beat_circles.begin(); c != beat_circles.end(); ++c) {
        const float err = std::fabs(pressed_at - c->get_hit_time());
        if (err > static_cast<float>(bad_window)) {
            return;
        }
        if (c->get_direction() != direction) {
            continue;
        }
        const Grade grade = err <= static_cast<float>(perfect_window) ? Grade::perfect
                            : err <= static_cast<float>(good_window)  ? Grade::good
                                                                      : Grade::bad;
        const GradeShot& shot = grade == Grade::perfect ? perfect_shot : grade == Grade::good ? good_shot : bad_shot;
        const float beat_time = c->get_hit_time();
        spawn_bullet(ship_at, angle, shot.scale, shot.damage, shot.speed,
                     player.bullet_toggle ? ArenaPicture::strong_shot : ArenaPicture::round_shot, player_bullets);
        beat_circles.erase(c);
        player.bullet_toggle = !player.bullet_toggle;
        combo = shot.keeps_combo ? combo + 1 : 0;
        record.judged(beat_time, pressed_at, grade);
        record.combo_reached(combo);
        ult_charge += shot.charge;
        tell().on_judged(grade, pressed_at, beat_time, direction);
        return;
    }
}

void SongState::fire_ult()
{
    if (ult_charge < 100.f) {
        return;
    }
    ult_charge = 0.f;
    const vec2 ship_at = player.get_position();
    // Seven shots fanned from 0.785 rad; the step divides by seven, so the fan leans right of straight up.
    const float lo = 1.57f - 0.785f;
    const float hi = 1.57f + 0.785f;
    const float fan_step = (hi - lo) / 7.f;
    for (int i = 0; i < 7; ++i) {
        spawn_bullet(ship_at, lo + static_cast<float>(i) * fan_step, {0.5f, 0.5f}, 10.f, 1500.f,
                     ArenaPicture::strong_shot, player_bullets);
    }
}

void SongState::burst(vec2 where)
{
    auto emitter = std::make_unique<ParticleEmitter>(where, particles_per_burst);
    emitter->emit(scatter_apart ? scatter_random : random);
    particle_emitters.push_back(std::move(emitter));
}

void SongState::add_points(int32_t points)
{
    score += points;
    tell().on_points(points);
}

float SongState::section_lead_in_start_ms() const
{
    return practice.section ? std::max(0.f, static_cast<float>(practice.section->start_ms) - section_lead_in_ms) : 0.f;
}

void SongState::cue_section_beats()
{
    if (!practice.section || beat_timeline == nullptr) {
        return;
    }
    std::vector<Beat>& beats = beat_timeline->beats;
    const auto start = static_cast<float>(practice.section->start_ms);
    uint64_t first = 0;
    while (first < beats.size() && beats[first].time < start) {
        ++first;
    }
    for (uint64_t i = first; i < beats.size(); ++i) {
        beats[i].spawned = false;
    }
    launch_index = first;
    beat_index = first;
}

void SongState::restart_section()
{
    song_time = section_lead_in_start_ms();
    beat_circles.clear();
    cue_section_beats();
    ++section_repeats;
}

void SongState::damage_ship(vec2 where)
{
    burst(where);
    player.add_health(-contact_damage);
    // Without fail, the last hit's worth of health stays.
    if (practice.no_fail) {
        player.set_health(std::max(player.get_health(), contact_damage));
    }
    tell().on_ship_hit();
    if (player.get_health() <= 0.f) {
        player.deactivate();
        state = PlayResult::lost;
        record.ended(song_time);
        tell().on_ship_died();
    }
}

void SongState::step(float ms, vec2 window_size)
{
    if (practice.section && song_time >= static_cast<float>(practice.section->end_ms)) {
        restart_section();
    }
    if (song_time > static_cast<float>(song_length)) {
        state = PlayResult::lost;
        record.ended(song_time);
        return;
    }

    launch_due_beats();
    const uint64_t first_fired = beat_index;
    fire_due_beats(window_size);
    tell().on_beats_fired(first_fired, beat_index);
    sweep_missed_beats();

    // At most one bullet hits the boss, and at most one that left through the top is dropped, per step.
    for (auto b = player_bullets.begin(); b != player_bullets.end(); ++b) {
        if (boss.collides_with(*b)) {
            boss.add_health(-b->get_damage());
            player_bullets.erase(b);
            ult_charge += charge_per_boss_hit;
            tell().on_boss_hit();
            if (boss.get_health() <= 0.f && practice.section) {
                // A section practised is no fight to win: the boss comes back whole.
                add_points(combo * 1000);
                boss.add_health(boss.get_max_health() - boss.get_health());
                tell().on_boss_hit();
                break;
            }
            if (boss.get_health() <= 0.f) {
                add_points(combo * 1000);
                state = PlayResult::won;
                record.ended(song_time);
                tell().on_boss_died();
                return;
            }
            break;
        }
        if (b->get_bounding_box().max_y < 0.f) {
            player_bullets.erase(b);
            break;
        }
    }

    move_entities(ms, window_size);
    sweep_departed(window_size);

    // One contact with the ship per step from the enemies, and one from their shots: the first one
    // touching it is used up and hurts it.
    const auto first_contact = [this](auto& list) {
        const auto hit =
            std::find_if(list.begin(), list.end(), [this](const auto& o) { return player.collides_with(o); });
        if (hit != list.end()) {
            const vec2 where = hit->position;
            list.erase(hit);
            damage_ship(where);
        }
    };
    first_contact(little_enemies);
    if (state != PlayResult::running) {
        return;
    }
    first_contact(enemy_bullets);
    if (state != PlayResult::running) {
        return;
    }

    // A bullet is used up by the first enemy or structure it touches, enemies first; five hits destroy
    // a structure.
    for (auto b = player_bullets.begin(); b != player_bullets.end();) {
        const auto enemy = std::find_if(little_enemies.begin(), little_enemies.end(),
                                        [&](const LittleEnemy& e) { return e.collides_with(*b); });
        if (enemy != little_enemies.end()) {
            burst(enemy->position);
            ult_charge += charge_per_enemy_kill;
            add_points(combo * 100);
            little_enemies.erase(enemy);
            b = player_bullets.erase(b);
            tell().on_enemy_hit();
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
            boss.on_structure_destroyed(structure, song_time);
            structures.erase(hit);
            tell().on_structure_died();
        }
    }

    for (const auto& emitter : particle_emitters) {
        emitter->update(ms);
    }
    std::erase_if(particle_emitters, [](const auto& emitter) { return emitter->get_alive_count() == 0; });

    ult_charge = std::min(ult_charge, charge_cap);
}
