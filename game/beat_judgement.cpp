// Launching beat circles, judging presses against the song clock, and sweeping the missed ones.
#include <cmath>

#include "app/level.h"
#include "game/gameplay_globals.h"
#include "game/spawning.h"

namespace {

struct Grade {
    vec2 scale;
    float damage;
    float speed;
    void (SoundBank::*sound)();
    bool keeps_combo;
    float charge;
};

constexpr Grade perfect{{0.5f, 0.5f}, 10.f, 5000.f, &SoundBank::play_perfect_timing, true, 1.f};
constexpr Grade good{{0.5f, 0.5f}, 5.f, 1500.f, &SoundBank::play_good_timing, true, 0.5f};
constexpr Grade bad{{1.f, 1.f}, 3.f, 800.f, &SoundBank::play_bad_timing, false, 0.f};

} // namespace

void Level::launch_due_beats()
{
    std::vector<Beat>& beats = beat_timeline->beats;
    const float speed = beat_path_length / beat_launch_lead_ms;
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
        Texture* picture = texture_catalogue->get(beat.direction % 2 == 1 ? "orange_moving_beat" : "blue_moving_beat");
        spawn_beat_circle(beat.direction, distance, speed, circle_scale, beat.time, &player, picture, beat_circles);
        ++launch_index;
    }
}

void Level::sweep_missed_beats()
{
    std::erase_if(beat_circles, [this](const BeatCircle& circle) {
        if (song_time - circle.get_hit_time() > static_cast<float>(bad_window)) {
            combo = 0;
            return true;
        }
        return false;
    });
}

void Level::press_beat(int direction)
{
    const float angle = player.get_rotation() + 1.57f;
    const vec2 salmon_pos = player.get_position();
    Texture* picture = texture_catalogue->get(player.bullet_toggle ? "bullet_1" : "bullet_2");

    // The oldest circle of this direction within the window; circles are in launch order, so the first
    // one outside the window ends the search.
    for (auto c = beat_circles.begin(); c != beat_circles.end(); ++c) {
        const float err = std::fabs(song_time - c->get_hit_time());
        if (err > static_cast<float>(bad_window)) {
            return;
        }
        if (c->get_direction() != direction) {
            continue;
        }
        const Grade& grade = err <= static_cast<float>(perfect_window) ? perfect
                             : err <= static_cast<float>(good_window)  ? good
                                                                         : bad;
        spawn_bullet(salmon_pos, angle, grade.scale, grade.damage, grade.speed, picture, player_bullets);
        (sound_bank.*grade.sound)();
        beat_circles.erase(c);
        player.bullet_toggle = !player.bullet_toggle;
        combo = grade.keeps_combo ? combo + 1 : 0;
        ult_charge += grade.charge;
        return;
    }
}
