/*
 * Does the vector, matrix and rectangle arithmetic of the game. Whatever turns here takes its sine
 * and cosine from exact_sincos, so a vector, a matrix and a set of corners turn by the same values
 * for one angle. Corners are first turned about the origin and then boxed at an offset, so the two
 * steps can be used apart.
 */
#include "geometry/math.h"

#include <algorithm>
#include <cmath>

#include "geometry/exact_trig.h"

vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
vec2 operator*(vec2 v, float s) { return {v.x * s, v.y * s}; }
float dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
float len(vec2 v) { return std::sqrt(dot(v, v)); }

vec2 normalize(vec2 v)
{
    const float l = len(v);
    return {v.x / l, v.y / l};
}

vec2 rotate(vec2 v, float angle)
{
    float s = 0.f;
    float c = 1.f;
    exact_sincos(angle, s, c);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

mat3 identity_matrix() { return mat3{}; }

// The shift sits in the third column, so it moves a vec3 with z = 1 and leaves one with z = 0
// alone.
mat3 translation_matrix(vec2 v) { return {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {v.x, v.y, 1.f}}; }

mat3 scale_matrix(vec2 v) { return {{v.x, 0.f, 0.f}, {0.f, v.y, 0.f}, {0.f, 0.f, 1.f}}; }

mat3 rotation_matrix(float angle)
{
    float s = 0.f;
    float c = 1.f;
    exact_sincos(angle, s, c);
    return {{c, s, 0.f}, {-s, c, 0.f}, {0.f, 0.f, 1.f}};
}

vec3 operator*(const mat3& m, vec3 v)
{
    return {m.c0.x * v.x + m.c1.x * v.y + m.c2.x * v.z, m.c0.y * v.x + m.c1.y * v.y + m.c2.y * v.z,
            m.c0.z * v.x + m.c1.z * v.y + m.c2.z * v.z};
}

// In a * b applied to a vector, b acts first, so swapping the factors changes the result.
mat3 operator*(const mat3& a, const mat3& b)
{
    // Column j of the product is a times column j of b.
    return {a * b.c0, a * b.c1, a * b.c2};
}

// With a width of 800, sx is 0.0025 and tx is -1, so x = 0 maps to -1 and x = 800 to 1. sy is
// negative because y points down: the top maps to 1, the bottom to -1. A zero width or height
// divides by zero.
mat3 projection_2D(float width, float height)
{
    const float left = 0.f, top = 0.f, right = width, bottom = height;
    const float sx = 2.f / (right - left);
    const float sy = 2.f / (top - bottom);
    const float tx = -(right + left) / (right - left);
    const float ty = -(top + bottom) / (top - bottom);
    return {{sx, 0.f, 0.f}, {0.f, sy, 0.f}, {tx, ty, 1.f}};
}

std::array<vec2, 4> turned_corners(vec2 size, vec2 scale, float angle)
{
    // Half extents: size (10, 4) with scale (-2, 1) gives hw = 10 and hh = 2.
    const float hw = std::fabs(scale.x) * size.x * 0.5f;
    const float hh = std::fabs(scale.y) * size.y * 0.5f;
    std::array<vec2, 4> corners = {vec2{-hw, -hh}, vec2{+hw, -hh}, vec2{+hw, +hh}, vec2{-hw, +hh}};
    // The turn of rotate(), its sine and cosine found once for the four corners.
    float s = 0.f;
    float c = 1.f;
    exact_sincos(angle, s, c);
    for (vec2& corner : corners) {
        corner = {corner.x * c - corner.y * s, corner.x * s + corner.y * c};
    }
    return corners;
}

BoundingBox box_around(const std::array<vec2, 4>& corners, vec2 offset)
{
    // Starts inside out at the largest float, so the first finite corner replaces all four sides.
    BoundingBox box{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const vec2& corner : corners) {
        const vec2 p = corner + offset;
        box.min_x = std::min(box.min_x, p.x);
        box.min_y = std::min(box.min_y, p.y);
        box.max_x = std::max(box.max_x, p.x);
        box.max_y = std::max(box.max_y, p.y);
    }
    return box;
}
