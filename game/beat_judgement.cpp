// Judging presses against the song clock.
#include <cmath>

#include "entities/spawning.h"
#include "game/song_level.h"

namespace {

// What one timing result gives: the shot's size, damage and speed, the sound to play, and the
// effect on combo and charge.
struct Grade {
    const char* name;
    vec2 scale;
    float damage;
    float speed;
    // A pointer to a member function, so each grade names its sound and the call needs the level's
    // own sound bank.
    void (SoundBank::*sound)();
    bool keeps_combo;
    float charge;
};

constexpr Grade perfect{"perfect", {0.5f, 0.5f}, 10.f, 5000.f, &SoundBank::play_perfect_timing, true, 1.f};
constexpr Grade good{"good", {0.5f, 0.5f}, 5.f, 1500.f, &SoundBank::play_good_timing, true, 0.5f};
constexpr Grade bad{"bad", {1.f, 1.f}, 3.f, 800.f, &SoundBank::play_bad_timing, false, 0.f};

} // namespace

// Judges one press and uses up at most one circle. When no circle matches, nothing is fired or
// recorded, and the combo and charge stay as they were.
void SongLevel::press_beat_at(int direction, float pressed_at)
{
    // A ship at rotation 0 gives 1.57, which spawn_bullet treats as straight up.
    const float angle = player.get_rotation() + 1.57f;
    const vec2 salmon_pos = player.get_position();
    Texture* picture = texture_catalogue->get(player.bullet_toggle ? "bullet_1" : "bullet_2");

    // The oldest circle of this direction within the window; circles are in launch order, so the first
    // one outside the window ends the search.
    for (auto c = beat_circles.begin(); c != beat_circles.end(); ++c) {
        // Early and late count alike: for a hit time of 1000, presses at 980 and 1020 both give
        // 20.
        const float err = std::fabs(pressed_at - c->get_hit_time());
        if (err > static_cast<float>(bad_window)) {
            return;
        }
        if (c->get_direction() != direction) {
            continue;
        }
        const Grade& grade = err <= static_cast<float>(perfect_window) ? perfect
                             : err <= static_cast<float>(good_window)  ? good
                                                                       : bad;
        judgement_log.record(pressed_at, c->get_hit_time(), grade.name);
        spawn_bullet(salmon_pos, angle, grade.scale, grade.damage, grade.speed, picture, player_bullets);
        (sound_bank.*grade.sound)();
        // Erasing invalidates the iterator, so the hit time is logged beforehand and the function
        // returns without advancing the loop.
        beat_circles.erase(c);
        player.bullet_toggle = !player.bullet_toggle;
        combo = grade.keeps_combo ? combo + 1 : 0;
        ult_charge += grade.charge;
        return;
    }
}
