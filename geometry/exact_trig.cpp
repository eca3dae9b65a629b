#include "geometry/exact_trig.h"

#include <cmath>

// Every operation below is a basic IEEE operation on doubles, or floor (exact): no contraction into fused
// multiply-adds (the build forbids it), no library call whose last bit may vary.
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double half_pi = 1.57079632679489661923;
// pi/2 split so that k * first and k * second are exact for the quadrant counts a game meets (|k| < 2^20).
constexpr double half_pi_first = 1.57079632673412561417;      // the top 33 bits
constexpr double half_pi_second = 6.07710050630396597660e-11; // the next 33
constexpr double half_pi_third = 2.02226624879595063154e-21;

// Taylor series on |r| <= pi/4, to well below a float's precision (the first term left out is < 1e-14).
double sin_near_zero(double r)
{
    const double r2 = r * r;
    double sum = -1.0 / 1307674368000.0; // -1/15!
    sum = sum * r2 + 1.0 / 6227020800.0; // 1/13!
    sum = sum * r2 - 1.0 / 39916800.0;
    sum = sum * r2 + 1.0 / 362880.0;
    sum = sum * r2 - 1.0 / 5040.0;
    sum = sum * r2 + 1.0 / 120.0;
    sum = sum * r2 - 1.0 / 6.0;
    return r + r * r2 * sum;
}

double cos_near_zero(double r)
{
    const double r2 = r * r;
    double sum = 1.0 / 20922789888000.0;  // 1/16!
    sum = sum * r2 - 1.0 / 87178291200.0; // -1/14!
    sum = sum * r2 + 1.0 / 479001600.0;
    sum = sum * r2 - 1.0 / 3628800.0;
    sum = sum * r2 + 1.0 / 40320.0;
    sum = sum * r2 - 1.0 / 720.0;
    sum = sum * r2 + 1.0 / 24.0;
    sum = sum * r2 - 0.5;
    return 1.0 + r2 * sum;
}

// x = quadrant * pi/2 + remainder, |remainder| <= pi/4 (a little more for huge x, where floats are too
// coarse to be angles anyway).
struct Reduced {
    long long quadrant;
    double remainder;
};

Reduced reduce(double x)
{
    const double k = std::floor(x / half_pi + 0.5);
    const double r = ((x - k * half_pi_first) - k * half_pi_second) - k * half_pi_third;
    return {static_cast<long long>(k), r};
}

double sin_of(double x)
{
    if (x == 0.0) {
        return x; // keeps the sign of a zero
    }
    const Reduced reduced = reduce(x);
    switch (reduced.quadrant & 3) {
    case 0: return sin_near_zero(reduced.remainder);
    case 1: return cos_near_zero(reduced.remainder);
    case 2: return -sin_near_zero(reduced.remainder);
    default: return -cos_near_zero(reduced.remainder);
    }
}

double cos_of(double x)
{
    const Reduced reduced = reduce(x);
    switch (reduced.quadrant & 3) {
    case 0: return cos_near_zero(reduced.remainder);
    case 1: return -sin_near_zero(reduced.remainder);
    case 2: return -cos_near_zero(reduced.remainder);
    default: return sin_near_zero(reduced.remainder);
    }
}

// The series on |t| <= tan(pi/12) ~ 0.268 (the first term left out is < 1e-13).
double atan_near_zero(double t)
{
    const double t2 = t * t;
    double sum = 0.0;
    for (int n = 23; n >= 3; n -= 2) {
        sum = (n % 4 == 1 ? 1.0 : -1.0) / n + sum * t2;
    }
    return t + t * t2 * sum;
}

double atan_of(double x)
{
    if (std::isnan(x) || x == 0.0) {
        return x;
    }
    const bool negative = x < 0.0;
    double a = negative ? -x : x;
    double offset = 0.0;
    bool reciprocal = false;
    if (a > 1.0) {
        a = 1.0 / a; // atan(a) = pi/2 - atan(1/a); infinity gives 0 here and pi/2 in the end
        reciprocal = true;
    }
    constexpr double tan_pi_12 = 0.26794919243112270647;
    constexpr double sqrt3 = 1.73205080756887729353;
    if (a > tan_pi_12) {
        // atan(a) = pi/6 + atan((a sqrt3 - 1) / (sqrt3 + a))
        a = (a * sqrt3 - 1.0) / (sqrt3 + a);
        offset = pi / 6.0;
    }
    double angle = offset + atan_near_zero(a);
    if (reciprocal) {
        angle = half_pi - angle;
    }
    return negative ? -angle : angle;
}

} // namespace

float exact_sin(float radians)
{
    if (!std::isfinite(radians)) {
        return radians - radians; // NaN, as the library gives
    }
    return static_cast<float>(sin_of(radians));
}

float exact_cos(float radians)
{
    if (!std::isfinite(radians)) {
        return radians - radians;
    }
    return static_cast<float>(cos_of(radians));
}

void exact_sincos(float radians, float& sine, float& cosine)
{
    if (radians == 0.f) {
        // Most things never turn: the series give exactly these.
        sine = radians;
        cosine = 1.f;
        return;
    }
    if (!std::isfinite(radians)) {
        sine = cosine = radians - radians;
        return;
    }
    const Reduced reduced = reduce(radians);
    const double s = sin_near_zero(reduced.remainder);
    const double c = cos_near_zero(reduced.remainder);
    switch (reduced.quadrant & 3) {
    case 0:
        sine = static_cast<float>(s);
        cosine = static_cast<float>(c);
        break;
    case 1:
        sine = static_cast<float>(c);
        cosine = static_cast<float>(-s);
        break;
    case 2:
        sine = static_cast<float>(-s);
        cosine = static_cast<float>(-c);
        break;
    default:
        sine = static_cast<float>(-c);
        cosine = static_cast<float>(s);
        break;
    }
}

float exact_atan(float x) { return static_cast<float>(atan_of(x)); }

float exact_atan2(float y, float x)
{
    if (std::isnan(x) || std::isnan(y)) {
        return x + y;
    }
    const double dy = y;
    const double dx = x;
    if (dx == 0.0) {
        if (dy == 0.0) {
            // atan2(+-0, +0) = +-0, atan2(+-0, -0) = +-pi
            return std::signbit(x) ? static_cast<float>(std::signbit(y) ? -pi : pi) : y;
        }
        return static_cast<float>(dy > 0.0 ? half_pi : -half_pi);
    }
    if (std::isinf(dx)) {
        if (std::isinf(dy)) {
            const double corner = dx > 0.0 ? pi / 4.0 : 3.0 * pi / 4.0;
            return static_cast<float>(dy > 0.0 ? corner : -corner);
        }
        if (dx > 0.0) {
            return std::signbit(y) ? -0.f : 0.f;
        }
        return static_cast<float>(std::signbit(y) ? -pi : pi);
    }
    // A float quotient is exact enough in double: floats have 24 bits, doubles 53.
    const double angle = atan_of(dy / dx);
    if (dx > 0.0) {
        return static_cast<float>(angle);
    }
    return static_cast<float>(std::signbit(y) ? angle - pi : angle + pi);
}
