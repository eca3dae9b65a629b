#pragma once
#include <cstdint>

#include "rules/play_record.h"

// What happens in a song's rules that a player should hear, see or feel: the screen around the rules
// answers with sounds, rumble and marks. The rules tell whoever listens and go on; nothing here changes them.
class SongEvents {
public:
    virtual ~SongEvents() = default;

    // A press judged against the circle of that side (1 left, 2 above, 3 right, 4 below).
    virtual void on_judged(Grade /*grade*/, float /*pressed_at*/, float /*beat_time*/, int /*direction*/) {}
    // The circle of that side and beat let go past the bad window.
    virtual void on_missed(int /*direction*/, float /*beat_time*/) {}
    // Beats first .. end (timeline indices) reached the ring in this step.
    virtual void on_beats_fired(uint64_t /*first*/, uint64_t /*end*/) {}
    virtual void on_boss_hit() {}
    virtual void on_boss_died() {}
    virtual void on_ship_hit() {}
    virtual void on_ship_died() {}
    virtual void on_enemy_hit() {}
    virtual void on_structure_died() {}
    virtual void on_points(int32_t /*points*/) {}
};
