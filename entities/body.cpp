/*
 * Resets a body's tint, stores its hitboxes and derives its rectangle's corners and bounds.
 */
#include "entities/body.h"

bool Body::init()
{
    color = {1.f, 1.f, 1.f};
    return true;
}

// Appends without replacing: repeated set-up must clear hitboxes first, as Boss::init does.
void Body::add_hitbox(vec2 translation, vec2 hitbox_scale, float angle)
{
    hitboxes.push_back(
        {identity_matrix() * translation_matrix(translation) * scale_matrix(hitbox_scale) * rotation_matrix(angle)});
}

std::array<vec2, 4> Body::get_vertices() const { return turned_corners(size(), scale, rotation); }

BoundingBox Body::get_bounding_box() const { return box_around(get_vertices(), position); }
