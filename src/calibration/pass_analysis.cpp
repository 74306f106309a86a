#include "calibration/pass_analysis.hpp"
#include "calibration/texts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::calibration {
namespace {

constexpr double min_path = 100;          // counts
constexpr double min_straightness = 0.8;  // net motion over path length
constexpr double max_spread = 5;          // degrees
constexpr double degrees_per_radian = 57.29577951308232;

struct Completion {
    double median;
    double spread;  // largest deviation among the four passes nearest the median
};

Completion complete(const std::vector<double>& angles) {
    std::array<double, series_length> sorted{};
    std::copy_n(angles.begin(), series_length, sorted.begin());
    std::ranges::sort(sorted);
    const double median = sorted[series_length / 2];

    std::array<double, series_length> deviations{};
    std::ranges::transform(sorted, deviations.begin(),
                           [median](double angle) { return std::abs(angle - median); });
    std::ranges::sort(deviations);
    return {median, deviations[3]};
}

// The rotation that turns the measured drift back to horizontal, to 0.1°,
// halves away from zero. A correction of zero is shown without a sign.
double correction_for(double median) {
    return std::round(-10 * median) / 10 + 0.0;
}

}  // namespace

std::optional<double> running_angle(const CalibrationState& state) {
    if (state.path_length <= 0) {
        return std::nullopt;
    }
    const double sign = state.pass_direction;
    return std::atan2(sign * state.sum_y, sign * state.sum_x) * degrees_per_radian;
}

kelvane::Status start_pass(CalibrationState& state) {
    if (state.angles.size() >= series_length) {
        return failure(texts::series_complete);
    }
    state.pass_failure.reset();
    state.pass_active = true;
    state.sum_x = 0;
    state.sum_y = 0;
    state.path_length = 0;
    // Even passes go to the right, odd ones to the left.
    state.pass_direction = state.angles.size() % 2 == 0 ? 1 : -1;
    state.pass_mouse.reset();
    state.trace.clear();
    state.trace_stride = 1;
    state.trace_skipped = 0;
    state.refused.reset();
    return {};
}

Result<Series> end_pass(CalibrationState& state) {
    const bool was_active = std::exchange(state.pass_active, false);
    if (!was_active) {
        return failure(texts::not_started);
    }
    if (state.pass_failure) {
        std::string text = std::move(*state.pass_failure);
        state.pass_failure.reset();
        return failure(std::move(text));
    }
    // A profile whose ratios are all but zero turns the motion back into
    // infinite counts; no angle measured from them means anything.
    if (!std::isfinite(state.sum_x) || !std::isfinite(state.sum_y) ||
        !std::isfinite(state.path_length)) {
        return failure(texts::unmeasurable);
    }
    if (state.path_length < min_path) {
        return failure(texts::too_short);
    }
    // Even passes go to the right, odd ones to the left.
    const double direction = state.angles.size() % 2 == 0 ? 1.0 : -1.0;
    const double a = direction * state.sum_x;
    const double b = direction * state.sum_y;
    if (a <= 0 || std::abs(b) > a) {
        return failure(texts::off_arrow);
    }
    if (std::hypot(a, b) < min_straightness * state.path_length) {
        return failure(texts::reversal);
    }

    state.series_mouse = state.pass_mouse;
    state.angles.push_back(std::atan2(b, a) * degrees_per_radian);

    Series series;
    if (state.angles.size() == series_length) {
        const Completion done = complete(state.angles);
        if (done.spread > max_spread) {
            state.angles.pop_back();
            return failure(texts::diverging);
        }
        series.correction = correction_for(done.median);
        series.spread = done.spread;
    }
    series.angles = state.angles;
    return series;
}

}  // namespace kelvane::calibration
