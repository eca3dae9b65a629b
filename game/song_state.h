#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "beatmap/beat_timeline.h"
#include "entities/arena.h"
#include "entities/boss.h"
#include "entities/bullet.h"
#include "entities/little_enemy.h"
#include "entities/particles.h"
#include "entities/player.h"
#include "entities/structure.h"
#include "game/beat_circle.h"
#include "render/sprite.h"

class TextureCatalogue;

// Level states.
constexpr int32_t level_running = 0;
constexpr int32_t level_lost = 2;
constexpr int32_t level_won = 3;

// Everything a song's play moves and counts: the ship, the boss and every list of things in flight, the
// beats and the song clock, combo and charge. The rules here draw nothing and play nothing, so with
// graphics off (and no catalogue) the whole state is stepped without a window or a GL context; the song
// level adds the music, the sounds, the pad, the HUD and the drawing around it.
class SongState {
public:
    SongState() = default;
    SongState(const SongState&) = delete;
    SongState& operator=(const SongState&) = delete;

    // The lists, the ship and the pictures, as the boss and the structures act on them.
    Arena arena();

    // Launches every beat due within the lead time, in timeline order.
    void launch_due_beats();
    // Every beat whose time has come: the ship's pulse and the boss's action.
    void fire_due_beats(vec2 window_size);
    // One step of motion: the ship and the boss at their own pace, the rest at the game speed.
    void move_entities(float ms, vec2 window_size);
    // Circles later than the bad window are misses: gone, and the combo with them.
    void sweep_missed_beats();
    // What can meet nothing any more goes: enemy shots past any edge, little enemies sunk below the
    // bottom, the ship's bullets bent out through the sides or the bottom (those leaving through the top
    // go one per update, in the update's own rule). The edges are the screen's, or the ship's where it was
    // steered past them.
    void sweep_departed(vec2 window_size);

    // Where new entities get their pictures; null: they have none.
    TextureCatalogue* texture_catalogue = nullptr;
    // Off: entities get no quads, and nothing here touches GL.
    Graphics graphics = Graphics::on;

    Player player;
    Boss boss;
    std::unique_ptr<BeatTimeline> beat_timeline;
    uint64_t launch_index = 0;
    uint64_t beat_index = 0;
    std::vector<BeatCircle> beat_circles;
    std::vector<PlayerBullet> player_bullets;
    std::vector<EnemyBullet> enemy_bullets;
    std::vector<LittleEnemy> little_enemies;
    std::vector<std::unique_ptr<Structure>> structures;
    std::vector<std::unique_ptr<ParticleEmitter>> particle_emitters;

    int32_t perfect_window = 40;
    int32_t good_window = 80;
    int32_t bad_window = 120;
    float time_scale = 1.f;
    float song_time = 0.f;
    uint32_t song_length = 0;
    int32_t state = level_running;
    int32_t combo = 0;
    float max_health = 0.f;
    float ult_charge = 0.f;
};
