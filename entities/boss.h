#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "beatmap/beat_timeline.h"
#include "entities/arena.h"
#include "entities/body.h"
#include "entities/bullet.h"
#include "entities/fight_random.h"

class Structure;

// The big enemy at the top of the arena. On every beat it picks one of six actions by weighted chance
// (step left, step right, drop a little enemy, raise a healing structure, a black hole or a shooting
// structure); between beats it dodges the oldest player bullet. The level wins when its health is gone.
//
// The structures it raised point back at it, so a boss stays where it was built: it is neither copied nor
// moved.
class Boss : public Body {
public:
    Boss();
    Boss(const Boss&) = delete;
    Boss& operator=(const Boss&) = delete;

    using Body::init;
    // Full health and the hitbox over the lower body.
    bool init(float full_health);

    float get_health() const { return health; }
    float get_max_health() const { return max_health; }
    // Healing stops at full health; damage counts in full and can take health below 0.
    void add_health(float delta);
    void move(vec2 d) { position = position + d; }

    // Each step: steps away from the oldest player bullet when it is under the boss.
    void update(float ms, vec2 window_size, std::vector<PlayerBullet>* player_bullets);

    // The beat's action, chosen with the fight's chances and carried out: little enemies and structures go
    // into the arena's lists (either may be null: then no enemy is dropped, no structure raised or counted).
    void on_beat(const Beat& beat, vec2 window_size, const Arena& arena, FightRandom& random);
    // One draw against action_weights.
    int choose_action(const Beat& beat, std::size_t structure_count, FightRandom& random);
    // The chance of each action on this beat, in action order, with this many standing structures.
    std::array<int, 6> action_weights(const Beat& beat, std::size_t structure_count) const;

    // A new structure goes to the left place (a quarter of the window width) when it is free, else to the
    // right one (three quarters).
    void place_structure(vec2 window_size, Structure* s);
    // One fewer of the destroyed structure's kind; the time of the loss starts the lost-structure cooldown.
    void on_structure_destroyed(Structure* s, float song_time);

    // Slot 0: the structure at a quarter of the window width; slot 2: at three quarters; slot 1 stays
    // empty. Not owned: the level's structure list owns them.
    std::array<Structure*, 3> structure_slots{};
    // Living structures the boss raised, by kind.
    int healing_count = 0;
    int black_hole_count = 0;
    int shooting_count = 0;
    // Song times (ms) of the last structure destroyed and of the beat that last raised one.
    float last_structure_lost = -5000.f;
    float last_structure_spawn = -5000.f;
    float health = 0.f;
    float max_health = 0.f;
    int max_healing = 1;
    int max_black_holes = 2;
    int max_shooting = 1;
    // After a beat on which it dropped an enemy or raised a structure, the boss only steps for this long
    // (0: it may attack on every beat).
    float rest_ms = 0.f;
    float last_attack = -1e30f;
    // How often the shooting structures it raises fire, and how fast the healing ones heal it.
    float shot_interval_ms = 2000.f;
    float heal_per_second = 5.f;
    // No structure within this long after one was raised, or after one was destroyed.
    float spawn_cooldown = 3000.f;
    float lost_cooldown = 5000.f;

private:
    // Raises the action's kind of structure through the spawn routine, places and counts it.
    void raise_structure(int action, const Beat& beat, vec2 window_size, const Arena& arena);
};
