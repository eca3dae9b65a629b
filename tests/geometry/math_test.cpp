#include <cmath>

#include <gtest/gtest.h>

#include "geometry/math.h"

namespace {

vec2 project(const mat3& m, vec2 p)
{
    const vec3 r = m * vec3{p.x, p.y, 1.f};
    return {r.x, r.y};
}

TEST(Math, ProjectionMapsTheLogicalScreenOntoClipSpace)
{
    const mat3 projection = projection_2D(1600.f, 900.f);
    struct Case {
        vec2 screen;
        vec2 clip;
    };
    const Case cases[] = {
        {{0.f, 0.f}, {-1.f, 1.f}},      // top left
        {{1600.f, 900.f}, {1.f, -1.f}}, // bottom right
        {{800.f, 450.f}, {0.f, 0.f}},   // centre
        {{1600.f, 0.f}, {1.f, 1.f}},    // top right
    };
    for (const Case& c : cases) {
        const vec2 clip = project(projection, c.screen);
        EXPECT_NEAR(clip.x, c.clip.x, 1e-6) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(clip.y, c.clip.y, 1e-6) << c.screen.x << "," << c.screen.y;
    }
    EXPECT_FLOAT_EQ(projection.c0.x, 0.00125f);
    EXPECT_FLOAT_EQ(projection.c1.y, -1.f / 450.f);
}

TEST(Math, ModelMatrixRotatesThenScalesThenTranslates)
{
    // T(p) x S(s) x R(a): a point on +x turned a quarter clockwise (y down) lands on +y, then is scaled.
    const mat3 model = translation_matrix({100.f, 50.f}) * scale_matrix({2.f, 3.f}) * rotation_matrix(1.5707964f);
    const vec2 p = project(model, {10.f, 0.f});
    EXPECT_NEAR(p.x, 100.f, 1e-4);
    EXPECT_NEAR(p.y, 50.f + 30.f, 1e-4);

    // The column-major storage is what glUniformMatrix3fv reads with transpose false.
    const mat3 t = translation_matrix({7.f, 9.f});
    const float* raw = &t.c0.x;
    EXPECT_EQ(raw[6], 7.f);
    EXPECT_EQ(raw[7], 9.f);
}

TEST(Math, VectorRotationMatchesTheRotationMatrix)
{
    const float angle = 0.7f;
    const vec2 v{3.f, -2.f};
    const vec2 by_vector = rotate(v, angle);
    const vec2 by_matrix = project(rotation_matrix(angle), v);
    EXPECT_NEAR(by_vector.x, by_matrix.x, 1e-5);
    EXPECT_NEAR(by_vector.y, by_matrix.y, 1e-5);
    EXPECT_FLOAT_EQ(len({3.f, 4.f}), 5.f);
    EXPECT_FALSE(std::isfinite(normalize({0.f, 0.f}).x));
}

} // namespace
