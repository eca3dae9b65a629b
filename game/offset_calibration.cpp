/*
 * Collects each tap's signed distance from its nearest beat, then takes a median twice, the second
 * time without the outliers.
 */
#include "game/offset_calibration.h"

#include <algorithm>
#include <cmath>

namespace {
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}
} // namespace

void OffsetCalibration::tap(double at_ms)
{
    if (done()) {
        return;
    }
    // Distance to the nearest beat, in (-period/2, period/2].
    double error = std::fmod(at_ms, period);
    // fmod keeps the sign of the tap's time, so negatives are lifted first. With a period of 500,
    // a tap at 980 gives 480, then -20.
    if (error < 0.0) {
        error += period;
    }
    if (error > period / 2.0) {
        error -= period;
    }
    errors.push_back(error);
}

std::optional<int> OffsetCalibration::offset_ms() const
{
    if (!done()) {
        return std::nullopt;
    }
    const double first = median(errors);
    std::vector<double> kept;
    for (const double e : errors) {
        if (std::abs(e - first) <= outlier_ms) {
            kept.push_back(e);
        }
    }
    // Of 16 taps, 8 kept are enough and 7 are not; this also keeps an empty list from median.
    if (kept.size() * 2 < errors.size()) {
        return std::nullopt;
    }
    return std::clamp(static_cast<int>(std::lround(median(kept))), -300, 300);
}
