/*
 * Applies a profile to one mouse report at a time. The constructor reads the settings together
 * with the flags, rotation and curve states that derive_profile writes, so that must have run
 * first. modify_motion rotates, snaps and clamps the motion, derives a speed from it, lets
 * separate_axes or combined apply the curves, and finally scales the output. The filter carries
 * smoothing state from one report to the next, so reports must arrive in order and each stream
 * needs its own Pipeline.
 */
#include "engine/pipeline.hpp"

#include <algorithm>
#include <cmath>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::engine {
namespace {

namespace pr = layout::profile;
using bytes::load;
using bytes::load_flag;

constexpr double half_pi = 1.5707963267948966;
constexpr double two_over_pi = 0.6366197723675814;
constexpr double pi = 3.141592653589793;

FilterSettings filter_settings(std::span<const std::uint8_t> p, Smoothing smoothing) {
    FilterSettings s{.whole = load_flag(p, pr::whole), .lp_norm = load<double>(p, pr::lp_norm)};
    // With smoothing off, the three smoothing fields keep their defaults.
    if (smoothing == Smoothing::profile) {
        s.input_smooth = load<double>(p, pr::input_smooth);
        s.scale_smooth = load<double>(p, pr::scale_smooth);
        s.output_smooth = load<double>(p, pr::output_smooth);
    }
    return s;
}

std::span<const std::uint8_t> axis_of(std::span<const std::uint8_t> p, std::size_t at) {
    return p.subspan(at, layout::axis::size);
}

std::span<const std::uint8_t> state_of(std::span<const std::uint8_t> p, std::size_t at) {
    return p.subspan(at, pr::curve_state_size);
}

}  // namespace

// Weights are stored as x, y pairs of doubles, hence the + 8 for y. The snap angle is converted to
// radians here to match atan, and output DPI becomes a factor: 1600 gives 1.6.
Pipeline::Pipeline(std::span<const std::uint8_t> p, Smoothing smoothing)
    : rotate_on_(load_flag(p, pr::rotate_on)),
      angle_on_(load_flag(p, pr::angle_on)),
      snap_on_(load_flag(p, pr::snap_on)),
      clamp_on_(load_flag(p, pr::clamp_on)),
      blend_on_(load_flag(p, pr::blend_on)),
      negative_x_on_(load_flag(p, pr::negative_x_on)),
      negative_y_on_(load_flag(p, pr::negative_y_on)),
      rotation_cos_(load<double>(p, pr::rotation_cos)),
      rotation_sin_(load<double>(p, pr::rotation_sin)),
      snap_angle_(load<double>(p, pr::snap) * pi / 180),
      min_speed_(load<double>(p, pr::min_speed)),
      max_speed_(load<double>(p, pr::max_speed)),
      domain_x_(load<double>(p, pr::domain_weights)),
      domain_y_(load<double>(p, pr::domain_weights + 8)),
      range_x_(load<double>(p, pr::range_weights)),
      range_y_(load<double>(p, pr::range_weights + 8)),
      inverse_lp_(1 / load<double>(p, pr::lp_norm)),
      output_factor_(load<double>(p, pr::output_dpi) / 1000),
      yx_ratio_(load<double>(p, pr::yx_ratio)),
      negative_x_ratio_(load<double>(p, pr::negative_x_ratio)),
      negative_y_ratio_(load<double>(p, pr::negative_y_ratio)),
      x_curve_(state_of(p, pr::x_curve), axis_of(p, pr::x)),
      y_curve_(state_of(p, pr::y_curve), axis_of(p, pr::y)),
      filter_(filter_settings(p, smoothing)) {}

Motion Pipeline::modify_motion(Motion v, double dpi_factor, double time_ms) {
    if (rotate_on_) {
        // Both components are computed from the old v before the assignment, so the second still
        // sees the unrotated x.
        v = {v.x * rotation_cos_ - v.y * rotation_sin_, v.x * rotation_sin_ + v.y * rotation_cos_};
    }

    // Measured from the x axis and folded into 0 to pi / 2, whatever the signs. It stays 0 for
    // motion purely along x.
    double angle = 0;
    if (angle_on_ && v.y != 0) {
        if (v.x == 0) {
            angle = half_pi;
        } else {
            angle = std::atan(std::fabs(v.y / v.x));
            if (snap_on_) {
                // Snapping moves the whole length onto the nearer axis and keeps the sign. With a
                // 10 degree snap, (1, 10) lies at about 84.3 degrees, above 80, and becomes (0,
                // 10.05).
                if (angle > half_pi - snap_angle_) {
                    v = {0, std::copysign(std::sqrt(v.x * v.x + v.y * v.y), v.y)};
                    angle = half_pi;
                } else if (angle < snap_angle_) {
                    v = {std::copysign(std::sqrt(v.x * v.x + v.y * v.y), v.x), 0};
                    angle = 0;
                }
            }
        }
    }

    // Turns counts into normalised counts per millisecond.
    const double k = dpi_factor / time_ms;

    if (clamp_on_) {
        const double s = std::sqrt(v.x * v.x + v.y * v.y) * k;
        const double c = std::min(std::max(s, min_speed_), max_speed_);
        // One factor for both components keeps the direction. It changes the motion itself, so the
        // output is affected as well as the speed given to the curves.
        v = {v.x * (c / s), v.y * (c / s)};
    }

    // The domain weights affect only the speed the curves see, not the motion they multiply.
    const double ux = std::fabs(domain_x_ * (k * v.x));
    const double uy = std::fabs(domain_y_ * (k * v.y));

    v = filter_.distance() == Distance::separate ? separate_axes(v, ux, uy, time_ms)
                                                 : combined(v, ux, uy, angle, time_ms);

    const double g = dpi_factor * output_factor_;
    v = {v.x * g, v.y * g * yx_ratio_};

    // Tested after rotation and snapping, so the sign is that of the output direction, not of the
    // raw report.
    if (negative_x_on_ && v.x < 0) {
        v.x = negative_x_ratio_ * v.x;
    }
    if (negative_y_on_ && v.y < 0) {
        v.y = v.y * negative_y_ratio_;
    }
    return v;
}

// Each axis uses its own curve, range weight and filter component, so the multipliers can differ
// and bend the direction.
Motion Pipeline::separate_axes(Motion v, double ux, double uy, double t) {
    const double sx = filter_.input(Component::x, ux, t);
    const double sy = filter_.input(Component::y, uy, t);
    const double mx = filter_.multiplier(Component::x, x_curve_.multiplier(sx, range_x_), t);
    const double my = filter_.multiplier(Component::y, y_curve_.multiplier(sy, range_y_), t);
    v = {v.x * mx, v.y * my};
    if (filter_.output_on()) {
        // The filter smooths magnitudes, and copysign puts the direction back.
        v = {std::copysign(filter_.output(Component::x, std::fabs(v.x), t), v.x),
             std::copysign(filter_.output(Component::y, std::fabs(v.y), t), v.y)};
    }
    return v;
}

// Reduces both axes to one speed and uses only the x curve and the filter's x component. The
// single multiplier scales x and y alike, so the direction is kept.
Motion Pipeline::combined(Motion v, double ux, double uy, double angle, double t) {
    double q = 0;
    switch (filter_.distance()) {
        case Distance::maximum:
            q = std::max(ux, uy);
            break;
        case Distance::lp:
            q = std::pow(std::pow(std::fabs(ux), filter_.lp_norm()) +
                             std::pow(std::fabs(uy), filter_.lp_norm()),
                         inverse_lp_);
            break;
        default:
            q = std::sqrt(ux * ux + uy * uy);
            break;
    }
    q = filter_.input(Component::x, q, t);
    double w = range_x_;
    if (blend_on_) {
        // Moves the weight from range_x_ at angle 0 to range_y_ at pi / 2. Weights 1 and 3 at 45
        // degrees give 2.
        w = range_x_ + angle * two_over_pi * (range_y_ - range_x_);
    }
    const double m = filter_.multiplier(Component::x, x_curve_.multiplier(q, w), t);
    v = {v.x * m, v.y * m};
    // The test for a non-zero length guards the division by r; a motionless report does not reach
    // the output filter.
    if (filter_.output_on() && v.x * v.x + v.y * v.y > 0) {
        const double r = std::sqrt(v.x * v.x + v.y * v.y);
        const double scaled = filter_.output(Component::x, r, t) / r;
        v = {v.x * scaled, v.y * scaled};
    }
    return v;
}

}  // namespace kelvane::engine
