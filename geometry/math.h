#pragma once
#include <array>

// 2D math of the game: y points down, angles are radians, and a mat3 is stored column by column,
// exactly the layout glUniformMatrix3fv takes with transpose false.

struct vec2 {
    float x = 0.f;
    float y = 0.f;
};

struct vec3 {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
};

// A colour with alpha (r, g, b, a in 0..1).
struct vec4 {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    float w = 0.f;
};

struct mat3 {
    vec3 c0{1.f, 0.f, 0.f};
    vec3 c1{0.f, 1.f, 0.f};
    vec3 c2{0.f, 0.f, 1.f};
};

struct BoundingBox {
    float min_x = 0.f;
    float min_y = 0.f;
    float max_x = 0.f;
    float max_y = 0.f;
};

vec2 operator+(vec2 a, vec2 b);
vec2 operator-(vec2 a, vec2 b);
vec2 operator*(vec2 v, float s);
float dot(vec2 a, vec2 b);
float len(vec2 v);
// Divides by the length: a zero vector gives non-finite components.
vec2 normalize(vec2 v);
// (x cos a - y sin a, x sin a + y cos a): the same turn as rotation_matrix(a).
vec2 rotate(vec2 v, float angle);

float dot(vec3 a, vec3 b);

// The corners of a `size` rectangle centred on the origin, scaled (mirroring ignored) and then turned by
// `angle`: top left, top right, bottom right, bottom left before the turn.
std::array<vec2, 4> turned_corners(vec2 size, vec2 scale, float angle);
// The box around four corners moved by `offset`.
BoundingBox box_around(const std::array<vec2, 4>& corners, vec2 offset);

mat3 identity_matrix();
mat3 translation_matrix(vec2 v);
mat3 scale_matrix(vec2 v);
mat3 rotation_matrix(float angle);
mat3 operator*(const mat3& a, const mat3& b);
vec3 operator*(const mat3& m, vec3 v);

// Orthographic map of the logical screen: (0, 0) to the viewport's top-left corner,
// (width, height) to its bottom-right.
mat3 projection_2D(float width, float height);
