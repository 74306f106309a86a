#pragma once

// The curve modes as the dispatcher in curve.cpp sees them: for each mode, the
// preparation of its curve state from an axis's settings, the loading of its
// evaluation from that state, and the evaluation itself (one file per mode).

#include <cstdint>
#include <span>

#include "engine/curve_modes.hpp"
#include "engine/edit_fields.hpp"

namespace kelvane::engine::curves {

// The settings of one axis record that curves are prepared from.
struct AxisSettings : engine::AxisSettings {
    std::int32_t data_size = 0;
};

using State = std::span<std::uint8_t>;
using ConstState = std::span<const std::uint8_t>;

// Writes the mode's curve state (and, for the synchronous gain form, its
// table into the axis record's data).
void prepare_classic(const AxisSettings& a, State axis_record, State state);
void prepare_jump(const AxisSettings& a, State axis_record, State state);
void prepare_natural(const AxisSettings& a, State axis_record, State state);
void prepare_synchronous(const AxisSettings& a, State axis_record, State state);
void prepare_power(const AxisSettings& a, State axis_record, State state);
void prepare_lookup(const AxisSettings& a, State axis_record, State state);

// The mode's evaluation, loaded from its curve state and axis record.
[[nodiscard]] Any load_classic(ConstState state, ConstState axis, bool gain);
[[nodiscard]] Any load_jump(ConstState state, ConstState axis, bool gain);
[[nodiscard]] Any load_natural(ConstState state, ConstState axis, bool gain);
[[nodiscard]] Any load_synchronous(ConstState state, ConstState axis, bool gain);
[[nodiscard]] Any load_power(ConstState state, ConstState axis, bool gain);
[[nodiscard]] Any load_lookup(ConstState state, ConstState axis, bool gain);

// The multiplier at input speed x >= 0, before weighting.
[[nodiscard]] double evaluate(const ClassicPlain& c, double x);
[[nodiscard]] double evaluate(const ClassicGain& c, double x);
[[nodiscard]] double evaluate(const JumpPlain& c, double x);
[[nodiscard]] double evaluate(const JumpGain& c, double x);
[[nodiscard]] double evaluate(const NaturalPlain& c, double x);
[[nodiscard]] double evaluate(const NaturalGain& c, double x);
[[nodiscard]] double evaluate(const SyncPlain& c, double x);
[[nodiscard]] double evaluate(const SyncGain& c, double x);
[[nodiscard]] double evaluate(const PowerPlain& c, double x);
[[nodiscard]] double evaluate(const PowerGain& c, double x);
[[nodiscard]] double evaluate(const Lookup& c, double x);
[[nodiscard]] inline double evaluate(const Flat& /*c*/, double /*x*/) {
    return 1;
}

}  // namespace kelvane::engine::curves
