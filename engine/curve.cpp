/*
 * Turns an axis record into a curve in two stages: prepare_curve writes derived values into the
 * curve state, and Curve later loads them into a variant that multiplier evaluates. The curve
 * state does not say which mode it belongs to, so both stages take the mode from the axis record.
 * After a change to the record's mode, form or parameters, the state has to be prepared again
 * before it is loaded, or its values are read with the wrong meaning. The two switches must
 * therefore cover the same modes.
 */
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

// Assigns the shared settings through the base class, then adds data_size, which only the curve
// code's derived type has.
curves::AxisSettings read_axis(std::span<const std::uint8_t> a) {
    curves::AxisSettings settings;
    static_cast<AxisSettings&>(settings) = load_axis_settings(a);
    settings.data_size = bytes::load<std::int32_t>(a, ax::data_size);
    return settings;
}

}  // namespace

void prepare_curve(std::span<std::uint8_t> axis_record, std::span<std::uint8_t> curve_state) {
    const curves::AxisSettings a = read_axis(axis_record);
    switch (a.mode) {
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
            // The state keeps its earlier bytes here, but load_curve answers these modes with Flat
            // and never looks at them.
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
    // The overload of evaluate is picked by the alternative held, so a new alternative without one
    // fails to compile.
    const double m = std::visit([x](const auto& c) { return evaluate(c, x); }, eval_);
    // The weight scales the distance from 1: a multiplier of 1.5 at weight 0.5 gives 1.25, and
    // weight 0 gives 1.
    return (m - 1) * w + 1;
}

double curve_multiplier(std::span<const std::uint8_t> curve_state,
                        std::span<const std::uint8_t> axis_record, double x, double w) {
    // Loads the curve anew on each call; for many speeds on one axis, keep a Curve instead.
    return Curve(curve_state, axis_record).multiplier(x, w);
}

}  // namespace kelvane::engine
