#include "entities/boss.h"

#include "entities/little_enemy.h"
#include "entities/spawning.h"
#include "entities/structure.h"

#include <algorithm>

namespace {

enum Action { step_left = 0, step_right, drop_enemy, raise_healing, raise_black_hole, raise_shooting };

constexpr float step_pixels = 10.f;
constexpr float dodge_speed = 500.f; // pixels per second

// The hitbox covers the lower body: 80 px below the centre, 80 % as wide and 60 % as tall as the
// picture.
constexpr vec2 hitbox_offset{0.f, 80.f};
constexpr vec2 hitbox_scale{0.8f, 0.6f};

} // namespace

Boss::Boss() : Body(ArenaPicture::boss)
{
    scale = {0.75f, 0.75f};
    position = {600.f, 180.f};
    rotation = 0.f;
}

bool Boss::init(float full_health)
{
    health = max_health = full_health;

    // A second init replaces the hitbox rather than stacking another one.
    hitboxes.clear();
    add_hitbox(hitbox_offset, hitbox_scale, 0.f);
    return Body::init();
}

void Boss::add_health(float delta)
{
    const float rest_of_health = max_health - health;
    health += std::min(delta, rest_of_health);
}

void Boss::update(float ms, vec2 window_size, std::vector<PlayerBullet>* player_bullets)
{
    if (player_bullets == nullptr) {
        return;
    }
    // Only the oldest bullet on the screen counts, however many follow it; one that has flown off (and
    // waits its turn to be dropped) is no threat.
    const auto on_screen = std::find_if(player_bullets->begin(), player_bullets->end(), [&](const PlayerBullet& b) {
        const BoundingBox box = b.get_bounding_box();
        return box.max_x >= 0.f && box.min_x <= window_size.x && box.max_y >= 0.f && box.min_y <= window_size.y;
    });
    if (on_screen == player_bullets->end()) {
        return;
    }
    const PlayerBullet& bullet = *on_screen;
    const BoundingBox shot = bullet.get_bounding_box();
    const BoundingBox box = get_bounding_box();
    if (shot.min_x >= box.max_x || box.min_x >= shot.max_x) {
        return;
    }

    const float dt = ms / 1000.f;
    const float width = window_size.x;
    const float half_body = (box.max_x - box.min_x) / 2.f;
    // Away from the bullet's side of the window; an edge already crossed before the step puts the boss
    // back just inside it.
    if (bullet.position.x > width - bullet.position.x) {
        move({-dodge_speed * dt, 0.f});
        if (box.min_x < 0.f) {
            position.x = half_body;
        }
    } else {
        move({dodge_speed * dt, 0.f});
        if (box.max_x > width) {
            position.x = width - half_body;
        }
    }
}

std::array<int, 6> Boss::action_weights(const Beat& beat, std::size_t structure_count) const
{
    const int n = static_cast<int>(structure_count);
    std::array<int, 6> weights{};
    // The more structures stand, the more the boss prefers moving and dropping enemies.
    weights[step_left] = 10 * (n + 1);
    weights[step_right] = 10 * (n + 1);
    weights[drop_enemy] = 10 * (n + 2);

    const bool barred =
        n >= 2 || last_structure_lost + lost_cooldown > beat.time || last_structure_spawn + spawn_cooldown > beat.time;
    if (barred) {
        return weights;
    }
    // The longer since the last structure, the likelier a new one.
    const int c = static_cast<int>(20.f + (beat.time - last_structure_spawn) / 1000.f);
    // A wounded boss leans towards healing.
    const float wounded = max_health > 0.f ? 1.f - health / max_health : 0.f;
    weights[raise_healing] = healing_count < max_healing ? static_cast<int>(static_cast<float>(c) + wounded * 5.f) : 0;
    weights[raise_black_hole] = black_hole_count < max_black_holes ? c : 0;
    weights[raise_shooting] = shooting_count < max_shooting ? c : 0;
    return weights;
}

int Boss::choose_action(const Beat& beat, std::size_t structure_count, FightRandom& random)
{
    const std::array<int, 6> weights = action_weights(beat, structure_count);
    int sum = 0;
    for (const int w : weights) {
        sum += w;
    }
    // Never 0: stepping left alone weighs at least 10.
    int r = random.next() % sum;
    for (int action = 0; action < static_cast<int>(weights.size()); ++action) {
        if (r < weights[action]) {
            return action;
        }
        r -= weights[action];
    }
    return step_left; // not reached: r < sum
}

void Boss::on_beat(const Beat& beat, vec2 window_size, const Arena& arena, FightRandom& random)
{
    const bool resting = beat.time - last_attack < rest_ms;
    const int action = resting
                           ? (random.next() % 2 == 0 ? step_left : step_right)
                           : choose_action(beat, arena.structures != nullptr ? arena.structures->size() : 0, random);
    if (action != step_left && action != step_right) {
        last_attack = beat.time;
    }
    switch (action) {
    case step_left: move({-step_pixels, 0.f}); break;
    case step_right: move({step_pixels, 0.f}); break;
    case raise_healing:
    case raise_black_hole:
    case raise_shooting: raise_structure(action, beat, window_size, arena); break;
    case drop_enemy:
        if (arena.little_enemies != nullptr) {
            // The beat's playfield position mapped into the window, squeezed into its upper two thirds.
            const vec2 at{(64.f + static_cast<float>(beat.x)) / 640.f * window_size.x,
                          (48.f + static_cast<float>(beat.y)) / 480.f * window_size.y * 0.67f};
            spawn_little_enemy(at, *arena.little_enemies);
        }
        break;
    default: break;
    }
}

void Boss::raise_structure(int action, const Beat& beat, vec2 window_size, const Arena& arena)
{
    std::vector<std::unique_ptr<Structure>>* structures = arena.structures;
    if (structures == nullptr) {
        return;
    }
    const int kind = action == raise_healing ? 0 : action == raise_black_hole ? 1 : 2;
    const size_t before = structures->size();
    const float x = static_cast<float>(before + 1) * window_size.x / 4.f;
    spawn_structure(kind, this, {x, 300.f}, *structures);
    if (structures->size() == before) {
        return; // it could not be made: nothing placed, counted or recorded
    }
    place_structure(window_size, structures->back().get());
    if (auto* shooting = dynamic_cast<Shooting_Structure*>(structures->back().get())) {
        shooting->shot_interval = shot_interval_ms;
    } else if (auto* healing = dynamic_cast<Healing_Structure*>(structures->back().get())) {
        healing->heal_per_second = heal_per_second;
    }
    (kind == 0 ? healing_count : kind == 1 ? black_hole_count : shooting_count) += 1;
    last_structure_spawn = beat.time;
}

void Boss::place_structure(vec2 window_size, Structure* s)
{
    if (structure_slots[0] == nullptr) {
        structure_slots[0] = s;
        s->position = {window_size.x / 4.f, 300.f};
    } else {
        structure_slots[2] = s;
        s->position = {3.f * window_size.x / 4.f, 300.f};
    }
}

void Boss::on_structure_destroyed(Structure* s, float song_time)
{
    if (dynamic_cast<Healing_Structure*>(s) != nullptr) {
        --healing_count;
    } else if (dynamic_cast<Shooting_Structure*>(s) != nullptr) {
        --shooting_count;
    } else {
        --black_hole_count;
    }
    last_structure_lost = song_time;
}
