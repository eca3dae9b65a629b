/*
 * Moves beat circles towards a target along one axis. The offset from the target is the real
 * state: place() sets it with a heading, update() advances it, and both derive the position from
 * it. The target must outlive its circles.
 */
#include "rules/beat_circle.h"

#include <cstdio>

#include "entities/player.h"

BeatCircle::BeatCircle(Player* target, float speed, float hit_time) : target(target), speed(speed), hit_time(hit_time)
{
    scale = {1.1f, 1.1f};
    drawn_as_ring = true; // most of a circle's quad is its clear middle
}

void BeatCircle::place(int side, float distance)
{
    direction = side;
    // A distance of 500 gives a reach of 590, so side 1 starts at offset (-590, 0) and meets the
    // mark after 500 px.
    const float reach = distance + beat_mark_distance;
    switch (side) {
    case 1:
        heading = {1.f, 0.f};
        offset = {-reach, 0.f};
        break;
    case 2:
        heading = {0.f, 1.f};
        offset = {0.f, -reach};
        break;
    case 3:
        heading = {-1.f, 0.f};
        offset = {reach, 0.f};
        break;
    case 4:
        heading = {0.f, -1.f};
        offset = {0.f, reach};
        break;
    default: break;
    }
    position = target->position + offset;
}

void BeatCircle::update(float ms)
{
    // At 0.3 px per ms, a 10 ms step closes 3 px.
    offset = offset + heading * (speed * ms);
    position = target->position + offset;
    scale.x -= ms / 1500.f;
    scale.y -= ms / 1500.f;
}

void spawn_beat_circle(int direction, float distance, float speed, float scale, float hit_time, Player* target,
                       ArenaPicture picture, std::vector<BeatCircle>& circles)
{
    BeatCircle circle(target, speed, hit_time);
    circle.set_picture(picture);
    if (!circle.init()) {
        std::fprintf(stderr, "Failed to spawn beat circle");
        return;
    }
    circle.place(direction, distance);
    // Replaces the constructor's 1.1 scale.
    circle.set_scale({scale, scale});
    circles.push_back(std::move(circle));
}
