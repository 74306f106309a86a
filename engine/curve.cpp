#include "engine/curve.hpp"

#include <cstdint>
#include <variant>

#include "engine/bytes.hpp"
#include "engine/curves/modes.hpp"
#include "engine/mode.hpp"
#include "engine/profile_record.hpp"

// Chooses each axis's curve by its mode; the modes live in engine/curves/.

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;

curves::AxisSettings read_axis(std::span<const std::uint8_t> a) {
    using bytes::load;
    return curves::AxisSettings{
        .mode = load<std::int32_t>(a, ax::mode),
        .gain = bytes::load_flag(a, ax::gain),
        .offset = load<double>(a, ax::offset),
        .output_offset = load<double>(a, ax::output_offset),
        .acceleration = load<double>(a, ax::acceleration),
        .decay = load<double>(a, ax::decay),
        .gamma = load<double>(a, ax::gamma),
        .motivity = load<double>(a, ax::motivity),
        .exponent = load<double>(a, ax::exponent),
        .scale = load<double>(a, ax::scale),
        .power = load<double>(a, ax::power),
        .limit = load<double>(a, ax::limit),
        .sync = load<double>(a, ax::sync),
        .smooth = load<double>(a, ax::smooth),
        .cap_in = load<double>(a, ax::cap_in),
        .cap_out = load<double>(a, ax::cap_out),
        .cap_mode = load<std::int32_t>(a, ax::cap_mode),
        .data_size = load<std::int32_t>(a, ax::data_size),
    };
}

}  // namespace

void prepare_curve(std::span<std::uint8_t> axis_record, std::span<std::uint8_t> curve_state) {
    const curves::AxisSettings a = read_axis(axis_record);
    switch (static_cast<Mode>(a.mode)) {
        case Mode::classic:
            return curves::prepare_classic(a, axis_record, curve_state);
        case Mode::jump:
            return curves::prepare_jump(a, axis_record, curve_state);
        case Mode::natural:
            return curves::prepare_natural(a, axis_record, curve_state);
        case Mode::synchronous:
            return curves::prepare_synchronous(a, axis_record, curve_state);
        case Mode::power:
            return curves::prepare_power(a, axis_record, curve_state);
        case Mode::lookup:
            return curves::prepare_lookup(a, axis_record, curve_state);
        default:
            return;
    }
}

namespace {

curves::Any load_curve(std::span<const std::uint8_t> s, std::span<const std::uint8_t> axis) {
    const auto mode = static_cast<Mode>(bytes::load<std::int32_t>(axis, ax::mode));
    const bool gain = bytes::load_flag(axis, ax::gain);
    switch (mode) {
        case Mode::classic:
            return curves::load_classic(s, axis, gain);
        case Mode::jump:
            return curves::load_jump(s, axis, gain);
        case Mode::natural:
            return curves::load_natural(s, axis, gain);
        case Mode::synchronous:
            return curves::load_synchronous(s, axis, gain);
        case Mode::power:
            return curves::load_power(s, axis, gain);
        case Mode::lookup:
            return curves::load_lookup(s, axis, gain);
        default:
            return curves::Flat{};
    }
}

}  // namespace
Curve::Curve(std::span<const std::uint8_t> curve_state, std::span<const std::uint8_t> axis_record)
    : eval_(load_curve(curve_state, axis_record)) {}

double Curve::multiplier(double x, double w) const {
    const double m = std::visit([x](const auto& c) { return evaluate(c, x); }, eval_);
    return (m - 1) * w + 1;
}

double curve_multiplier(std::span<const std::uint8_t> curve_state,
                        std::span<const std::uint8_t> axis_record, double x, double w) {
    return Curve(curve_state, axis_record).multiplier(x, w);
}

}  // namespace kelvane::engine
