// Body collision: a box pre-check on the shapes of both sides, then, when either side carries
// hitboxes, a separating-axis test in both directions.
#include <algorithm>

#include "entities/body.h"

namespace {

void append_shapes(const Body& body, std::vector<Shape>& shapes)
{
    const auto points = body.get_vertices();
    const auto add = [&](const mat3& m) {
        Shape shape;
        for (size_t i = 0; i < 4; ++i) {
            // The hitbox placement acts on corners already scaled and turned, in screen axes.
            const vec3 p = m * vec3{points[i].x, points[i].y, 1.f};
            shape[i] = vec2{p.x, p.y} + body.position;
        }
        shapes.push_back(shape);
    };
    if (body.hitboxes.empty()) {
        add(identity_matrix());
    }
    for (const auto& hitbox : body.hitboxes) {
        add(hitbox.local_transform);
    }
}

BoundingBox box_of(const std::vector<Shape>& shapes)
{
    BoundingBox box{3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const Shape& shape : shapes) {
        for (const vec2& p : shape) {
            box.min_x = std::min(box.min_x, p.x);
            box.min_y = std::min(box.min_y, p.y);
            box.max_x = std::max(box.max_x, p.x);
            box.max_y = std::max(box.max_y, p.y);
        }
    }
    return box;
}

// True when some shape of ps and some shape of qs overlap along all four edge normals of the first.
bool separating_axes(const std::vector<Shape>& ps, const std::vector<Shape>& qs)
{
    for (const Shape& p : ps) {
        vec2 normals[4];
        for (size_t i = 0; i < 4; ++i) {
            const vec2 edge = p[i] - p[(i + 1) % 4];
            normals[i] = normalize({-edge.y, edge.x});
        }
        for (const Shape& q : qs) {
            for (size_t k = 0; k < 4; ++k) {
                const vec2 n = normals[k];
                float min_p = dot(n, p[0]), max_p = min_p, min_q = dot(n, q[0]), max_q = min_q;
                for (size_t c = 1; c < 4; ++c) {
                    min_p = std::min(min_p, dot(n, p[c]));
                    max_p = std::max(max_p, dot(n, p[c]));
                    min_q = std::min(min_q, dot(n, q[c]));
                    max_q = std::max(max_q, dot(n, q[c]));
                }
                if (min_q > max_p || min_p > max_q) {
                    break; // separated along this normal: try the next q
                }
                if (k == 3) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

std::vector<Shape> Body::get_hitbox_shapes() const
{
    std::vector<Shape> shapes;
    append_shapes(*this, shapes);
    return shapes;
}

bool Body::collides_with(const Body& other) const
{
    // Reused between calls, as collisions are tested many times a step; one pair per thread, as fights
    // are also measured on a worker thread while the game plays.
    thread_local std::vector<Shape> a, b;
    a.clear();
    b.clear();
    append_shapes(*this, a);
    append_shapes(other, b);
    const BoundingBox box_a = box_of(a);
    const BoundingBox box_b = box_of(b);
    if (!(box_a.max_x >= box_b.min_x && box_b.max_x >= box_a.min_x && box_a.max_y >= box_b.min_y &&
          box_b.max_y >= box_a.min_y)) {
        return false;
    }
    if (hitboxes.empty() && other.hitboxes.empty()) {
        return true;
    }
    return separating_axes(a, b) && separating_axes(b, a);
}
