#include "render/picture_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "render/decoded_picture.h"

namespace {

// Points of the band between the inner and the outer polygon, spread evenly around it.
constexpr int ring_steps = 8;
// A ring whose clear middle is smaller than this share of its half size is drawn as a rectangle: the
// middle saves less than the band's extra vertices cost.
constexpr float least_clear_share = 0.3f;

// Linear filtering reaches one texel from a texel centre on each axis: a texel's colour shows up to
// 1.5 texels from its centre along an axis, and up to 2 on a diagonal.
constexpr float filter_reach = 1.5f;

struct RowSpan {
    int first = -1; // first and last column with anything visible; -1 for a clear row
    int last = -1;
};

uint8_t alpha_at(const DecodedPicture& picture, int x, int y)
{
    return picture.pixels
        .get()[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4 + 3];
}

RowSpan span_of_row(const DecodedPicture& picture, int y)
{
    RowSpan span;
    for (int x = 0; x < picture.width; ++x) {
        if (alpha_at(picture, x, y) != 0) {
            span.first = x;
            break;
        }
    }
    if (span.first < 0) {
        return span;
    }
    for (int x = picture.width - 1; x >= span.first; --x) {
        if (alpha_at(picture, x, y) != 0) {
            span.last = x;
            break;
        }
    }
    return span;
}

// The radius around the centre inside which every texel is clear, looked for only within `limit`.
float clear_radius(const DecodedPicture& picture, vec2 centre, float limit)
{
    float nearest = limit;
    const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - limit)));
    const int y1 = std::min(picture.height - 1, static_cast<int>(std::ceil(centre.y + limit)));
    for (int y = y0; y <= y1; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        if (std::fabs(dy) >= nearest) {
            continue;
        }
        const float half_chord = std::sqrt(nearest * nearest - dy * dy);
        const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - half_chord)));
        const int x1 = std::min(picture.width - 1, static_cast<int>(std::ceil(centre.x + half_chord)));
        for (int x = x0; x <= x1; ++x) {
            if (alpha_at(picture, x, y) != 0) {
                const float dx = static_cast<float>(x) + 0.5f - centre.x;
                nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
            }
        }
    }
    return nearest;
}

// The outer edge of the band: the visible rectangle with its corners cut along the diagonals where the
// picture is clear (|x| + |y| <= diamond around the centre), as half-planes n . p <= d.
struct HalfPlane {
    vec2 normal;
    float distance;
};

// How far from the centre a ray in direction `dir` leaves the convex region.
float reach_along(const std::vector<HalfPlane>& region, vec2 dir)
{
    float reach = 3.4e38f;
    for (const HalfPlane& plane : region) {
        const float towards = plane.normal.x * dir.x + plane.normal.y * dir.y;
        if (towards > 1e-6f) {
            reach = std::min(reach, plane.distance / towards);
        }
    }
    return reach;
}

bool inside(const std::vector<HalfPlane>& region, vec2 p)
{
    return std::all_of(region.begin(), region.end(), [&](const HalfPlane& plane) {
        return plane.normal.x * p.x + plane.normal.y * p.y <= plane.distance + 1e-3f;
    });
}

// The corners of the convex region: where two of its edges meet inside all the others.
std::vector<float> corner_angles(const std::vector<HalfPlane>& region)
{
    std::vector<float> angles;
    for (size_t i = 0; i < region.size(); ++i) {
        for (size_t j = i + 1; j < region.size(); ++j) {
            const HalfPlane& a = region[i];
            const HalfPlane& b = region[j];
            const float det = a.normal.x * b.normal.y - a.normal.y * b.normal.x;
            if (std::fabs(det) < 1e-6f) {
                continue;
            }
            const vec2 p{(a.distance * b.normal.y - b.distance * a.normal.y) / det,
                         (a.normal.x * b.distance - b.normal.x * a.distance) / det};
            if (inside(region, p)) {
                angles.push_back(std::atan2(p.y, p.x));
            }
        }
    }
    return angles;
}

std::vector<vec2> ring_of(const DecodedPicture& picture, const std::vector<RowSpan>& rows, vec2 low, vec2 high)
{
    const vec2 size{static_cast<float>(picture.width), static_cast<float>(picture.height)};
    const vec2 centre{size.x / 2.f, size.y / 2.f};
    const int cx = std::min(picture.width - 1, static_cast<int>(centre.x));
    const int cy = std::min(picture.height - 1, static_cast<int>(centre.y));
    if (alpha_at(picture, cx, cy) != 0) {
        return {};
    }
    const float half = std::min(size.x, size.y) / 2.f;
    const float inner = clear_radius(picture, centre, half) - filter_reach;
    if (inner < least_clear_share * half) {
        return {};
    }

    // The farthest visible texel along the diagonals, from the ends of each row.
    float diamond = 0.f;
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].first < 0) {
            continue;
        }
        const float dy = std::fabs(static_cast<float>(y) + 0.5f - centre.y);
        for (const int x : {rows[y].first, rows[y].last}) {
            diamond = std::max(diamond, std::fabs(static_cast<float>(x) + 0.5f - centre.x) + dy);
        }
    }
    diamond += 2.5f; // filtering reaches a texel along each axis, and half a texel to spare
    std::vector<HalfPlane> region = {
        {{1.f, 0.f}, high.x - centre.x}, {{-1.f, 0.f}, centre.x - low.x}, {{0.f, 1.f}, high.y - centre.y},
        {{0.f, -1.f}, centre.y - low.y}, {{1.f, 1.f}, diamond},           {{1.f, -1.f}, diamond},
        {{-1.f, 1.f}, diamond},          {{-1.f, -1.f}, diamond},
    };

    std::vector<float> angles = corner_angles(region);
    for (int i = 0; i < ring_steps; ++i) {
        angles.push_back(static_cast<float>(i) * 2.f * std::numbers::pi_v<float> / ring_steps -
                         std::numbers::pi_v<float>);
    }
    std::sort(angles.begin(), angles.end());
    angles.erase(std::unique(angles.begin(), angles.end(), [](float a, float b) { return b - a < 1e-4f; }),
                 angles.end());

    std::vector<vec2> ring;
    for (const float angle : angles) {
        const vec2 dir{std::cos(angle), std::sin(angle)};
        const float outer = reach_along(region, dir);
        if (outer <= inner) {
            return {}; // the clear middle reaches the edge: no band to draw
        }
        // Inner points lie on the clear circle, so the inner polygon stays inside it.
        ring.push_back({(centre.x + dir.x * inner) / size.x, (centre.y + dir.y * inner) / size.y});
        ring.push_back({(centre.x + dir.x * outer) / size.x, (centre.y + dir.y * outer) / size.y});
    }
    return ring;
}

} // namespace

PictureOutline outline_of(const DecodedPicture& picture)
{
    PictureOutline outline;
    if (!picture.is_valid() || picture.width <= 0 || picture.height <= 0) {
        return outline;
    }
    std::vector<RowSpan> rows(static_cast<size_t>(picture.height));
    int first_row = -1, last_row = -1, first_column = picture.width, last_column = -1;
    for (int y = 0; y < picture.height; ++y) {
        rows[static_cast<size_t>(y)] = span_of_row(picture, y);
        const RowSpan& span = rows[static_cast<size_t>(y)];
        if (span.first < 0) {
            continue;
        }
        first_row = first_row < 0 ? y : first_row;
        last_row = y;
        first_column = std::min(first_column, span.first);
        last_column = std::max(last_column, span.last);
    }
    if (last_row < 0) {
        // Nothing visible at all: an empty rectangle draws nothing.
        outline.visible_min = outline.visible_max = {0.f, 0.f};
        return outline;
    }
    const float w = static_cast<float>(picture.width);
    const float h = static_cast<float>(picture.height);
    // Texture coordinates wrap: an edge's colour also bleeds into the opposite edge's outer half texel.
    vec2 low{static_cast<float>(first_column) + 0.5f - filter_reach,
             static_cast<float>(first_row) + 0.5f - filter_reach};
    vec2 high{static_cast<float>(last_column) + 0.5f + filter_reach,
              static_cast<float>(last_row) + 0.5f + filter_reach};
    if (last_column == picture.width - 1) {
        low.x = 0.f;
    }
    if (first_column == 0) {
        high.x = w;
    }
    if (last_row == picture.height - 1) {
        low.y = 0.f;
    }
    if (first_row == 0) {
        high.y = h;
    }
    low = {std::max(low.x, 0.f), std::max(low.y, 0.f)};
    high = {std::min(high.x, w), std::min(high.y, h)};
    outline.visible_min = {low.x / w, low.y / h};
    outline.visible_max = {high.x / w, high.y / h};
    outline.ring = ring_of(picture, rows, low, high);
    return outline;
}
