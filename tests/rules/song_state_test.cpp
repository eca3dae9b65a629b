// A song's play without a window: no GL context exists in these tests, so any GL call on the way would
// crash them. The state's rules (beats, the boss's choices, the little enemies' chase, the structures)
// must run on their own, as a simulation or a test of the rules needs them to.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beatmap/beatmap_reader.h"
#include "rules/song_state.h"
#include "support/std_capture.h"

namespace {

const vec2 window{1600.f, 900.f};

// A state with graphics off and no pictures, on `beats` beats from `first` ms, every `gap` ms, round the
// four sides.
void set_up(SongState& state, int beats, int first, int gap)
{
    std::ostringstream map;
    map << "osu file format v14\n\n[Metadata]\nTitle:Headless\nArtist:Zyndra\n\n[HitObjects]\n";
    const char* const sides[] = {"0,192", "256,0", "512,192", "256,384"};
    for (int i = 0; i < beats; ++i) {
        map << sides[i % 4] << "," << first + i * gap << ",1,0\n";
    }
    std::istringstream text(map.str());
    StdCapture quiet(STDOUT_FILENO);
    state.beat_timeline = std::make_unique<BeatTimeline>(parse_beatmap(text));
    state.player.position = {600.f, 700.f};
    state.boss.health = state.boss.max_health = 100.f;
}

// One update's worth of the rules, in the level's order (without the sweep of what left the screen, so
// the lists keep every enemy for the checks).
void step(SongState& state, float ms)
{
    state.song_time += ms;
    state.launch_due_beats();
    state.fire_due_beats(window);
    state.sweep_missed_beats();
    state.move_entities(ms, window);
}

TEST(SongStateTest, CirclesFlyInAndReachTheMarkOnTheirBeatWithNoQuads)
{
    SongState state;
    set_up(state, 4, 2000, 0); // one from each side, all due at 2 s
    // Steps of 8 ms up to the beat; each step's motion carries the circles to the clock of the next one.
    while (state.song_time + 8.f < 2000.f) {
        step(state, 8.f);
    }
    state.song_time += 8.f;
    state.launch_due_beats();
    state.fire_due_beats(window);
    ASSERT_EQ(state.beat_circles.size(), 4u);
    for (const BeatCircle& circle : state.beat_circles) {
        EXPECT_EQ(circle.picture,
                  circle.get_direction() % 2 == 1 ? ArenaPicture::orange_circle : ArenaPicture::blue_circle);
        // Launched 1668 ms ahead, 500 px beyond the mark; on the beat it is at the mark, 90 px from the ship.
        EXPECT_NEAR(len(circle.offset), 90.f + 500.f / 1668.f * (circle.get_hit_time() - state.song_time), 0.5f)
            << circle.get_direction();
        EXPECT_NEAR(len(circle.position - state.player.position), len(circle.offset), 1e-3);
    }
    EXPECT_EQ(state.beat_index, 4u) << "every beat has fired";
}

TEST(SongStateTest, TheBossActsOnBeatsAndItsEnemiesAndStructuresChaseAndShootTheShip)
{
    SongState state;
    set_up(state, 400, 1000, 250);
    state.random.reseed(7);
    const float boss_start = state.boss.position.x;
    bool boss_moved = false;
    size_t most_enemies = 0;
    bool shot_at_ship = false;
    int chase_steps = 0;
    const float last_beat = 1000.f + 399.f * 250.f;
    while (state.song_time < last_beat + 200.f) {
        // Where each enemy stands against the ship before the step.
        std::vector<vec2> before;
        for (const LittleEnemy& enemy : state.little_enemies) {
            before.push_back(enemy.position);
        }
        const size_t fish_before = state.enemy_bullets.size();
        step(state, 16.f);
        boss_moved = boss_moved || state.boss.position.x != boss_start;
        most_enemies = std::max(most_enemies, state.little_enemies.size());
        // Enemies are never removed here, so the first ones are the same enemies as before the step.
        for (size_t i = 0; i < before.size(); ++i) {
            const LittleEnemy& enemy = state.little_enemies[i];
            EXPECT_GE(enemy.position.y - before[i].y, 1.6f - 1e-3) << "they always sink";
            const float was = std::fabs(state.player.position.x - before[i].x);
            const float now = std::fabs(state.player.position.x - enemy.position.x);
            // (one close to the ship's line may step just past it)
            ASSERT_LE(now, std::max(was, 1.6f) + 1e-3) << "they steer towards the ship, never away";
            chase_steps += now < was ? 1 : 0;
        }
        for (size_t i = fish_before; i < state.enemy_bullets.size(); ++i) {
            // A new shot is aimed at the ship from its structure.
            const EnemyBullet& fish = state.enemy_bullets[i];
            const vec2 aim = normalize(state.player.position - fish.position);
            EXPECT_NEAR(dot(aim, fish.direction), 1.f, 0.05f) << "a shot heads for the ship";
            shot_at_ship = true;
        }
        // Bullets nobody fires stay empty; the beat circles are missed and swept.
        ASSERT_TRUE(state.player_bullets.empty());
    }
    EXPECT_EQ(state.beat_index, 400u);
    EXPECT_TRUE(boss_moved) << "the boss stepped on some beats";
    EXPECT_GT(most_enemies, 0u) << "it dropped little enemies";
    EXPECT_GT(chase_steps, 0);
    ASSERT_FALSE(state.structures.empty()) << "it raised structures";
    EXPECT_LE(state.structures.size(), 2u) << "never more than two stand";
    EXPECT_EQ(state.boss.healing_count + state.boss.black_hole_count + state.boss.shooting_count,
              static_cast<int>(state.structures.size()));
    for (const auto& structure : state.structures) {
        EXPECT_TRUE(structure.get() == state.boss.structure_slots[0] ||
                    structure.get() == state.boss.structure_slots[2]);
    }
    if (state.boss.shooting_count > 0) {
        EXPECT_TRUE(shot_at_ship);
    }
    EXPECT_TRUE(state.beat_circles.empty()) << "every circle was missed and swept";
    EXPECT_EQ(state.combo, 0);
}

TEST(SongStateTest, WhatLeavesTheScreenForGoodIsSwept)
{
    // The window is 1600 × 900; 100 px past an edge nothing comes back, unless the ship was steered out
    // there: then what is near it stays to meet it, and its own shots fly. The ship's bullets leaving through
    // the top are the update's one-per-update rule, not this.
    SongState state;
    set_up(state, 1, 5000, 500);
    const vec2 ship_at_start = state.player.position;
    struct Case {
        const char* what;
        float ship_x;
        vec2 at;
        bool enemy_shot_stays, little_enemy_stays, bullet_stays;
    };
    const Case cases[] = {
        {"on the screen", ship_at_start.x, {800.f, 450.f}, true, true, true},
        {"just past the bottom", ship_at_start.x, {800.f, 950.f}, true, true, true},
        {"far below", ship_at_start.x, {800.f, 1200.f}, false, false, false},
        {"far left", ship_at_start.x, {-300.f, 450.f}, false, true, false},
        {"far right", ship_at_start.x, {2000.f, 450.f}, false, true, false},
        {"far above", ship_at_start.x, {800.f, -300.f}, false, true, true},
        {"far left, by the ship there", -2000.f, {-2000.f, ship_at_start.y}, true, true, true},
        {"between the ship and the screen", -2000.f, {-1000.f, 450.f}, true, true, true},
        {"beyond the ship", -2000.f, {-2600.f, ship_at_start.y}, false, true, false},
        {"far right, by the ship there", 3600.f, {3600.f, ship_at_start.y}, true, true, true},
        {"on the other side of the screen", 3600.f, {-300.f, 450.f}, false, true, false},
    };
    for (const Case& c : cases) {
        state.player.position = {c.ship_x, ship_at_start.y};
        state.enemy_bullets.emplace_back();
        state.enemy_bullets.back().position = c.at;
        state.little_enemies.emplace_back();
        state.little_enemies.back().position = c.at;
        state.player_bullets.emplace_back();
        state.player_bullets.back().position = c.at;
        state.sweep_departed(window);
        EXPECT_EQ(state.enemy_bullets.size(), c.enemy_shot_stays ? 1u : 0u) << c.what;
        EXPECT_EQ(state.little_enemies.size(), c.little_enemy_stays ? 1u : 0u) << c.what;
        EXPECT_EQ(state.player_bullets.size(), c.bullet_stays ? 1u : 0u) << c.what;
        state.enemy_bullets.clear();
        state.little_enemies.clear();
        state.player_bullets.clear();
    }
}

TEST(SongStateTest, ThePlayIsRecordedPressByPressMissByMissToItsEnd)
{
    // Ten beats every 500 ms from 1 s: some pressed early or late, two let go, one pressed badly.
    SongState state;
    set_up(state, 10, 1000, 500);
    state.song_length = 7000;
    struct Press {
        float beat, at;
    };
    // Combo: 1 2, miss, 1 2 3, bad, 1 2, miss: the best is 3.
    const Press presses[] = {{1000.f, 1030.f}, {1500.f, 1440.f}, {2500.f, 2500.f}, {3000.f, 3010.f},
                             {3500.f, 3455.f}, {4000.f, 4100.f}, {4500.f, 4495.f}, {5000.f, 5070.f}};
    size_t next = 0;
    const JudgedPress* first_slot = nullptr;
    while (state.song_time < 6000.f) {
        step(state, 8.f);
        if (first_slot == nullptr && !state.beat_circles.empty()) {
            first_slot = state.record.presses.data();
            ASSERT_GE(state.record.presses.capacity(), 10u) << "room for every beat before the first press";
        }
        for (; next < std::size(presses) && presses[next].at <= state.song_time; ++next) {
            const auto circle = std::ranges::find_if(
                state.beat_circles, [&](const BeatCircle& c) { return c.get_hit_time() == presses[next].beat; });
            ASSERT_NE(circle, state.beat_circles.end()) << presses[next].beat;
            state.press_beat_at(circle->get_direction(), presses[next].at);
        }
    }
    const PlayRecord& record = state.record;
    EXPECT_EQ(record.presses.data(), first_slot) << "recording never grew its list";
    ASSERT_EQ(record.presses.size(), std::size(presses));
    const Grade grades[] = {Grade::perfect, Grade::good, Grade::perfect, Grade::perfect,
                            Grade::good,    Grade::bad,  Grade::perfect, Grade::good};
    for (size_t i = 0; i < std::size(presses); ++i) {
        EXPECT_EQ(record.presses[i].beat_ms, presses[i].beat) << i;
        EXPECT_EQ(record.presses[i].error_ms, presses[i].at - presses[i].beat) << "signed, late positive: " << i;
        EXPECT_EQ(record.presses[i].grade, grades[i]) << i;
    }
    // Swept long after their window, yet each counted once.
    EXPECT_EQ(record.missed_beats_ms, (std::vector<float>{2000.f, 5500.f}));
    EXPECT_EQ(record.best_combo, 3);
    EXPECT_FALSE(record.ended_at_ms) << "the fight goes on";

    state.song_time = 7016.f;
    state.step(16.f, window);
    state.song_time = 7100.f;
    state.step(16.f, window);
    EXPECT_EQ(state.state, PlayResult::lost);
    EXPECT_EQ(record.ended_at_ms, 7016.f) << "the song ran out, and the first end counts";
}

} // namespace
