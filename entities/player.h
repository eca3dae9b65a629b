#pragma once
#include "entities/body.h"

// The ship the user steers: each song level has its own and sets it up when the song starts.
class Player : public Body {
public:
    Player() : Body(ArenaPicture::ship) {}

    // Puts the ship at its start: (600, 700), mirrored (scale (-1, 1)), at rest,
    // health 0. Always true: the level has no use for a failure here.
    bool init() override;
    // One frame step: the step is per call, the elapsed time is not used.
    void update(float ms);

    void add_movement(vec2 d) { movement = movement + d; }
    void set_movement(vec2 v) { movement = v; }
    // Jumps by the raw movement (not normalised) times 60.
    void dash() { position = position + movement * 60.f; }
    // The beat pulse: the next updates shrink the ship back to its rest size.
    void scale_by(float f) { scale = scale * f; }
    void deactivate() { active = false; }
    void set_cursor_position(vec2 p) { cursor_position = p; }

    // Health is never clamped: the level decides what 0 or below means.
    float get_health() const { return health; }
    void add_health(float delta) { health += delta; }
    void set_health(float value) { health = value; }

    // Which picture the next on-beat shot gets: "bullet_1" when true, "bullet_2" when false.
    bool bullet_toggle = false;
    // The ship moves only while active; cleared when it dies.
    bool active = true;
    // The steering direction, in units of the per-frame step of 10 pixels.
    vec2 movement;
    float health = 0.f;
    // The last cursor position the level handed over; nothing in the game reads it.
    vec2 cursor_position;
};
