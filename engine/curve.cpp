#include "engine/curve.hpp"

namespace kelvane::engine {

void prepare_curve(std::span<std::uint8_t>, std::span<std::uint8_t>) {}

Curve::Curve(std::span<const std::uint8_t>, std::span<const std::uint8_t>) {}

double Curve::multiplier(double, double) const {
    return 1;
}

double curve_multiplier(std::span<const std::uint8_t> curve_state,
                        std::span<const std::uint8_t> axis_record, double x, double w) {
    return Curve(curve_state, axis_record).multiplier(x, w);
}

}  // namespace kelvane::engine
