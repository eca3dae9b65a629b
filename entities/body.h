#pragma once
#include <array>
#include <vector>

#include "entities/arena_picture.h"
#include "geometry/math.h"

// Four corners in world space, in the corner order of Body::get_vertices.
using Shape = std::array<vec2, 4>;

// A convex four-cornered shape placed on a body: what collides instead of the body's own rectangle. It acts
// on the body's corners already scaled and turned, in screen axes.
struct Hitbox {
    mat3 local_transform;
};

// A thing of the arena as the rules see it: a rectangle the size of its picture, centred on its position,
// scaled and turned, colliding by that rectangle or by its hitboxes. It draws nothing: the song level paints
// it with its picture, tinted by its colour.
class Body {
public:
    explicit Body(ArenaPicture picture = ArenaPicture::none) : picture(picture) {}
    virtual ~Body() = default;
    Body(const Body&) = default;
    Body& operator=(const Body&) = default;
    Body(Body&&) = default;
    Body& operator=(Body&&) = default;

    // Back to full colour; true (an entity's own set-up may refuse).
    virtual bool init();
    void set_position(const vec2& p) { position = p; }
    void set_scale(const vec2& s) { scale = s; }
    vec2& get_position() { return position; }
    vec2& get_scale() { return scale; }
    float get_rotation() const { return rotation; }
    void set_rotation(float r) { rotation = r; }
    void set_picture(ArenaPicture p) { picture = p; }
    // The picture's size: the unscaled rectangle.
    vec2 size() const { return look_of(picture).size; }

    void add_hitbox(vec2 translation, vec2 hitbox_scale, float angle);

    // The rectangle's corners relative to position: scaled first, then rotated; mirroring is ignored.
    std::array<vec2, 4> get_vertices() const;
    BoundingBox get_bounding_box() const;

    // One shape per hitbox, or the body's own rectangle when it has none.
    std::vector<Shape> get_hitbox_shapes() const;
    // The boxes around both sides' shapes must meet; when either side has hitboxes, the shapes must also
    // overlap by the separating-axis test, tried from both sides.
    bool collides_with(const Body& other) const;

    vec2 position;
    vec2 scale{1.f, 1.f};
    float rotation = 0.f;
    ArenaPicture picture = ArenaPicture::none;
    vec3 color{1.f, 1.f, 1.f};
    std::vector<Hitbox> hitboxes;
    // Painted as the band around the picture's clear middle (a ring): the middle is never shaded.
    bool drawn_as_ring = false;
};
