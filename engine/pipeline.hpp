#pragma once

// The input modifier pipeline the driver applies to every mouse report.
// Profile spans are one profile record of layout::profile_size bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/curve.hpp"
#include "engine/speed_filter.hpp"

namespace kelvane::engine {

struct Motion {
    double x;
    double y;
};

// profile: smoothing as the profile sets it; off: all half-lives 0 (plots).
enum class Smoothing { profile, off };

class Pipeline {
  public:
    explicit Pipeline(std::span<const std::uint8_t> profile,
                      Smoothing smoothing = Smoothing::profile);

    // One report: dpi_factor normalises the counts, time_ms is the interval
    // since the previous report. Updates the smoothing state.
    Motion modify_motion(Motion v, double dpi_factor, double time_ms);

  private:
    Motion separate_axes(Motion v, double ux, double uy, double t);
    Motion combined(Motion v, double ux, double uy, double angle, double t);

    bool rotate_on_;
    bool angle_on_;
    bool snap_on_;
    bool clamp_on_;
    bool blend_on_;
    bool negative_x_on_;
    bool negative_y_on_;
    double rotation_cos_;
    double rotation_sin_;
    double snap_angle_;  // radians
    double min_speed_;
    double max_speed_;
    double domain_x_;
    double domain_y_;
    double range_x_;
    double range_y_;
    double inverse_lp_;
    double output_factor_;
    double yx_ratio_;
    double negative_x_ratio_;
    double negative_y_ratio_;
    Curve x_curve_;
    Curve y_curve_;
    SpeedFilter filter_;
};

}  // namespace kelvane::engine
