#pragma once

// Acceleration curves: the per-axis state precomputed when a profile is
// stored, and the evaluation that turns an input speed into a multiplier.
// Spans are an axis record (layout::axis::size bytes) and its curve state
// (layout::profile::curve_state_size bytes) inside a profile record.

#include <cstdint>
#include <span>

#include "engine/curve_modes.hpp"

namespace kelvane::engine {

// Writes the curve state of the axis's mode and form; the synchronous gain
// form also writes its 97-entry table into the axis's data (data_size stays).
// Mode 6 and unknown modes write nothing.
void prepare_curve(std::span<std::uint8_t> axis_record, std::span<std::uint8_t> curve_state);

// The weighted multiplier (M - 1) * w + 1 at input speed x >= 0.
[[nodiscard]] double curve_multiplier(std::span<const std::uint8_t> curve_state,
                                      std::span<const std::uint8_t> axis_record, double x,
                                      double w);

// One axis's evaluation, chosen once by mode and form and holding copies of
// everything it reads, so that evaluating does no decoding and no allocation.
class Curve {
  public:
    Curve() = default;
    Curve(std::span<const std::uint8_t> curve_state, std::span<const std::uint8_t> axis_record);

    // The weighted multiplier (M - 1) * w + 1 at input speed x >= 0.
    [[nodiscard]] double multiplier(double x, double w) const;

  private:
    curves::Any eval_;
};

}  // namespace kelvane::engine
