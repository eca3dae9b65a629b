#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "beatmap/beat_timeline.h"
#include "entities/arena.h"
#include "entities/boss.h"
#include "entities/bullet.h"
#include "entities/fight_random.h"
#include "entities/little_enemy.h"
#include "entities/particles.h"
#include "entities/player.h"
#include "entities/structure.h"
#include "player_files/play_result.h"
#include "player_files/practice.h"
#include "rules/beat_circle.h"
#include "rules/play_record.h"
#include "rules/song_events.h"

// Everything a song's play moves and counts, and the rules that move it: the ship, the boss and every
// list of things in flight, the beats and the song time, combo, charge and score. The rules draw nothing
// and play nothing, so a whole play runs without a window, a GL context or sound: the same rules a played
// song follows. What the rules do that a player should hear or feel is told to its `events`, which the song
// level answers with sounds, rumble and bars.
class SongState {
public:
    SongState() = default;
    SongState(const SongState&) = delete;
    SongState& operator=(const SongState&) = delete;

    // One step of a running song, the song time already moved on to the step's end: the end of the song
    // (or of a section practised, which comes round again), the beats, the shots at the boss, motion,
    // contacts, damage, the bursts and the score.
    void step(float ms, vec2 window_size);
    // A press of a direction at a song time not later than now: the oldest circle of that side within the
    // bad window of it is judged, shot for and removed.
    void press_beat_at(int direction, float pressed_at);
    // The ultimate, once charged: seven shots in a fan.
    void fire_ult();

    // The lists, the ship and the pictures, as the boss and the structures act on them.
    Arena arena();

    // Launches every beat due within the lead time, in timeline order. The first launch makes room in the
    // record for every beat of the timeline.
    void launch_due_beats();
    // Every beat whose time has come: the ship's pulse and the boss's action.
    void fire_due_beats(vec2 window_size);
    // One step of motion: the ship and the boss at their own pace, the rest at the game speed.
    void move_entities(float ms, vec2 window_size);
    // Circles later than the bad window are misses: gone, recorded, and the combo with them.
    void sweep_missed_beats();
    // What can meet nothing any more goes: enemy shots past any edge, little enemies sunk below the
    // bottom, the ship's bullets bent out through the sides or the bottom (those leaving through the top
    // go one per update, in the update's own rule). The edges are the screen's, or the ship's where it was
    // steered past them.
    void sweep_departed(vec2 window_size);

    // Where every chance of the fight comes from, and the seed it was given as the play started.
    FightRandom random;
    uint64_t seed = 1;
    // A player's own song scatters its bursts from a generator of their own, so that how often the ship is
    // hit or an enemy shot down never changes what the boss does on a later beat: every player of a seed
    // meets the same boss, the one its fight was measured with. The designed songs draw both from one.
    FightRandom scatter_random;
    bool scatter_apart = false;
    // What the play is practised with. A section on repeat: the play starts at its lead-in, and each time
    // the song reaches its end goes back there, the circles in flight gone and its beats to come again;
    // the boss refills rather than falls. No-fail: the ship's health stops at its least.
    Practice practice;
    // How many times the section has come round again.
    uint32_t section_repeats = 0;
    // Where a section's play starts and comes back to: a lead-in before it for its first circles to fly in.
    float section_lead_in_start_ms() const;
    // The next beats to launch and fire are the section's first (from start_fight, and at each repeat).
    void cue_section_beats();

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
    // Running until the fight is won or lost.
    PlayResult state = PlayResult::running;
    int32_t combo = 0;
    float max_health = 0.f;
    float ult_charge = 0.f;
    // The points this song's play has made.
    int32_t score = 0;
    // What this play did, for its results: the presses, the misses, the best combo, its end.
    PlayRecord record;
    // Who hears of what happens; none: nobody.
    SongEvents* events = nullptr;

private:
    SongEvents& tell();
    void damage_ship(vec2 where);
    void restart_section();
    void burst(vec2 where);
    void add_points(int32_t points);
};
