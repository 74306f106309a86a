/*
 * Checks the speed curves against values worked out independently of the engine. Each test fills
 * the raw bytes of an axis, lets prepare_curve derive the state from them, and then asks
 * curve_multiplier for the multiplier at a speed; that order is required, and the axis must stay
 * at hand because the tables live in its data and not in the state. Besides the results, the tests
 * pin the byte layout: which state bytes a mode writes, where the table fields sit, and when a
 * table is ignored in favour of its first entry.
 */
#include "engine/curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "support/profile_bytes.hpp"

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;
using test::AxisBytes;
using test::default_axis;

using State = std::array<std::uint8_t, layout::profile::curve_state_size>;

// A double to store at a byte offset within the axis, applied over the default.
struct Param {
    std::size_t offset;
    double value;
};

// One axis with its state, prepared from the default axis plus changes.
struct AxisCurve {
    AxisBytes axis = default_axis();
    State state{};

    AxisCurve(std::int32_t mode, bool gain, std::int32_t cap_mode,
              const std::vector<Param>& params) {
        test::set_i32(axis, ax::mode, mode);
        bytes::store_flag(axis, ax::gain, gain);
        test::set_i32(axis, ax::cap_mode, cap_mode);
        for (const auto& p : params) {
            test::set(axis, p.offset, p.value);
        }
        // Comes after all the edits, because values such as cap_x are computed here from the axis
        // fields and then kept in the state.
        prepare_curve(axis, state);
    }

    // With w at 1 the full effect of the curve is returned, so most expectations need no
    // weighting.
    [[nodiscard]] double at(double x, double w = 1) const {
        return curve_multiplier(state, axis, x, w);
    }
};

// The tolerance is relative above 1 and absolute below it: an expected 6 may be off by 6e-12, an
// expected 0.5 by 1e-12.
void expect_close(double actual, double expected) {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
}

struct Case {
    const char* what;
    // 0 is classic, 1 jump, 2 natural, 3 synchronous, 4 power and 5 the lookup table; the other
    // values tested leave the speed unchanged.
    std::int32_t mode;
    // The plain form limits the multiplier itself, the gain form the slope of output speed over
    // input speed. For classic with a = 0.005 the multiplier 1 + 0.005x reaches 1.5 at x = 100,
    // but the slope 1 + 0.01x reaches it at x = 50, so the two forms part beyond that speed.
    bool gain;
    // 2 limits by cap_out, 1 by cap_in, and 0 by both. With both, the acceleration is solved so
    // that cap_out is met exactly at cap_in: for classic, 0.5 / 15 = 1/30 in the plain form and
    // 0.5 / (2 * 15) = 1/60 in the gain form.
    std::int32_t cap_mode;
    std::vector<Param> params;
    double x;
    double expected;
};

// These two name the gain flag so that the rows below read as words.
constexpr bool plain = false;
constexpr bool gain = true;
const double two_pi = 6.283185307179586;

// Worked out by hand from each mode's formulas, with the default parameters
// a = 0.005, e = 2, o = 0, ci = 15, co = 1.5 unless the case changes them.
TEST(Curve, EveryModeAndFormFollowsItsFormula) {
    const double jump_rate = two_pi / 7.5;  // sm * ci = 0.5 * 15
    // Makes the integral of the soft step zero at speed 0. It comes to about -7.5, so at 1000 the
    // gain form gives (500 - 7.5) / 1000 + 1 = 1.4925 and only slowly nears 1.5.
    const double jump_constant = -(std::log(std::exp(15 * jump_rate) + 1) / jump_rate) * 0.5;
    // The output speed x * x^0.05 has the slope 1.05 * x^0.05, which equals 1.5 at about x = 1253.
    // The capped gain case therefore needs a speed as high as 2000.
    const double power_cap_x = std::pow(1.5 / 1.05, 1 / 0.05);  // slope reaches 1.5
    // The scale, about 83.55, that brings the slope to 1.5 exactly at cap_in: 1.05 * (83.55 *
    // 15)^0.05 = 1.5.
    const double power_scale_both = std::pow(1.5 / 1.05, 20) / 15;
    // With only an input limit the slope is frozen at its value for x = 15, about 1.202, and the
    // output goes on as a straight line from there.
    const double power_cap_y_input = std::pow(15.0, 0.05) * 1.05;
    // The distance of 10 from sync 5 on a logarithmic scale, in units of the motivity's logarithm.
    // 2.5 lies equally far on the other side, so its expected value is the reciprocal of the one
    // at 10.
    const double ln_sync_ratio = std::log(2.0) / std::log(1.5);
    // The power rows with output_offset 0.5, power 1 and scale 0.1 turn at offset_x = 2.5, where
    // the slope 2 * 0.1 * x reaches 0.5. Below it the multiplier stays 0.5; at 5 the output is 0.5
    // * 2.5 + 0.1 * (25 - 6.25) = 3.125, which over 5 gives 0.625. A cap_in of 2 lies below the
    // turn, so that row never leaves 0.5.
    const std::vector<Case> cases = {
        // classic, plain
        {"classic plain, output limit, below it", 0, plain, 2, {}, 10, 1.05},
        {"classic plain, output limit, capped", 0, plain, 2, {}, 1000, 1.5},
        {"classic plain, at or below offset", 0, plain, 2, {{ax::offset, 2}}, 1.5, 1},
        {"classic plain, past offset", 0, plain, 2, {{ax::offset, 2}}, 12, 1 + 0.005 * 100 / 12},
        {"classic plain, cap_out below 1", 0, plain, 2, {{ax::cap_out, 0.5}}, 10, 0.95},
        {"classic plain, cap_out below 1, capped", 0, plain, 2, {{ax::cap_out, 0.5}}, 1000, 0.5},
        {"classic plain, no output limit", 0, plain, 2, {{ax::cap_out, 0}}, 1000, 6},
        {"classic plain, input limit, below", 0, plain, 1, {}, 10, 1.05},
        {"classic plain, input limit, capped", 0, plain, 1, {}, 100, 1 + 0.005 * 225 / 15},
        {"classic plain, both limits, below", 0, plain, 0, {}, 3, 1 + (7.5 / 225) * 9 / 3},
        {"classic plain, both limits, at cap_in", 0, plain, 0, {}, 15, 1.5},
        {"classic plain, both limits, past", 0, plain, 0, {}, 30, 1.5},
        {"classic plain, both limits, e = 3",
         0,
         plain,
         0,
         {{ax::exponent, 3}},
         10,
         1 + (7.5 / 3375) * 1000 / 10},
        // classic, gain: cap_x = 50, constant = -12.5 for the output limit
        {"classic gain, output limit, below cap_x", 0, gain, 2, {}, 10, 1.05},
        {"classic gain, output limit, past cap_x", 0, gain, 2, {}, 100, 1 + (-12.5 / 100 + 0.5)},
        {"classic gain, cap_out 1", 0, gain, 2, {{ax::cap_out, 1}}, 10, 1},
        {"classic gain, cap_out below 1",
         0,
         gain,
         2,
         {{ax::cap_out, 0.5}},
         100,
         1 - (-12.5 / 100 + 0.5)},
        {"classic gain, no output limit", 0, gain, 2, {{ax::cap_out, 0}}, 1000, 6},
        {"classic gain, offset", 0, gain, 2, {{ax::offset, 2}}, 2, 1},
        {"classic gain, input limit, past", 0, gain, 1, {}, 30, 1 + (-1.125 / 30 + 0.15)},
        {"classic gain, both limits, below", 0, gain, 0, {}, 10, 1 + (1.0 / 60) * 100 / 10},
        {"classic gain, both limits, past", 0, gain, 0, {}, 30, 1 + (-3.75 / 30 + 0.5)},
        // jump
        {"jump plain, hard step, below", 1, plain, 2, {{ax::cap_in, 1.5}}, 1, 1},
        {"jump plain, hard step, at", 1, plain, 2, {{ax::cap_in, 1.5}}, 1.5, 1.5},
        {"jump plain, hard step, above", 1, plain, 2, {{ax::cap_in, 1.5}}, 3, 1.5},
        {"jump plain, soft step, middle", 1, plain, 2, {}, 15, 1.25},
        {"jump plain, soft step, below",
         1,
         plain,
         2,
         {},
         10,
         0.5 / (std::exp(jump_rate * 5) + 1) + 1},
        {"jump gain, zero speed", 1, gain, 2, {}, 0, 1},
        {"jump gain, hard step, below", 1, gain, 2, {{ax::cap_in, 1.5}}, 1, 1},
        {"jump gain, hard step, above", 1, gain, 2, {{ax::cap_in, 1.5}}, 3, 1.25},
        {"jump gain, soft step, middle",
         1,
         gain,
         2,
         {},
         15,
         (0.5 * (15 + std::log(2.0) / jump_rate) + jump_constant) / 15 + 1},
        {"jump gain, soft step, far",
         1,
         gain,
         2,
         {},
         1000,
         (0.5 * 1000 + jump_constant) / 1000 + 1},
        // natural: rate = 0.1 / 0.5 = 0.2, reach = 0.5
        {"natural plain", 2, plain, 2, {}, 10, (1 - std::exp(-2.0)) * 0.5 + 1},
        {"natural plain, offset",
         2,
         plain,
         2,
         {{ax::offset, 2}},
         12,
         (1 - (2 + std::exp(-2.0) * 10) / 12) * 0.5 + 1},
        {"natural plain, at offset", 2, plain, 2, {{ax::offset, 2}}, 2, 1},
        {"natural gain", 2, gain, 2, {}, 10, 1.25 + 0.25 * std::exp(-2.0)},
        {"natural gain, at zero", 2, gain, 2, {}, 0, 1},
        // synchronous, plain: motivity 1.5 around sync 5
        {"synchronous hard, above the band", 3, plain, 2, {{ax::smooth, 0}}, 7.6, 1.5},
        {"synchronous hard, below the band", 3, plain, 2, {{ax::smooth, 0}}, 3.3, 1 / 1.5},
        {"synchronous hard, inside the band", 3, plain, 2, {{ax::smooth, 0}}, 6, 1.2},
        {"synchronous smooth, at sync", 3, plain, 2, {}, 5, 1},
        {"synchronous smooth, above",
         3,
         plain,
         2,
         {},
         10,
         std::exp(std::tanh(ln_sync_ratio) * std::log(1.5))},
        {"synchronous smooth, below",
         3,
         plain,
         2,
         {},
         2.5,
         std::exp(-std::tanh(ln_sync_ratio) * std::log(1.5))},
        {"synchronous sharpness 2",
         3,
         plain,
         2,
         {{ax::smooth, 0.25}},
         10,
         std::exp(std::sqrt(std::tanh(ln_sync_ratio * ln_sync_ratio)) * std::log(1.5))},
        // power, plain
        {"power plain, no offset", 4, plain, 2, {}, 10, std::pow(10.0, 0.05)},
        {"power plain, output limit", 4, plain, 2, {}, 1e9, 1.5},
        {"power plain, both limits, at cap_in", 4, plain, 0, {}, 15, 1.5},
        {"power plain, both limits, below",
         4,
         plain,
         0,
         {{ax::output_offset, 0.5}},
         1.5,
         std::pow(std::pow(1.5, 20) / 15 * 1.5, 0.05)},
        {"power plain, offset, below offset_x",
         4,
         plain,
         2,
         {{ax::output_offset, 0.5}, {ax::power, 1}, {ax::scale, 0.1}},
         1,
         0.5},
        {"power plain, offset, past offset_x",
         4,
         plain,
         2,
         {{ax::output_offset, 0.5}, {ax::power, 1}, {ax::scale, 0.1}},
         5,
         0.625},
        {"power plain, offset, capped",
         4,
         plain,
         2,
         {{ax::output_offset, 0.5}, {ax::power, 1}, {ax::scale, 0.1}},
         100,
         1.5},
        {"power plain, input limit", 4, plain, 1, {}, 100, std::pow(15.0, 0.05)},
        // power, gain
        {"power gain, no offset", 4, gain, 2, {}, 10, std::pow(10.0, 0.05)},
        {"power gain, output limit",
         4,
         gain,
         2,
         {},
         2000,
         power_cap_x * (std::pow(power_cap_x, 0.05) - 1.5) / 2000 + 1.5},
        {"power gain, input limit",
         4,
         gain,
         1,
         {},
         30,
         15 * (std::pow(15.0, 0.05) - power_cap_y_input) / 30 + power_cap_y_input},
        {"power gain, input limit below offset_x",
         4,
         gain,
         1,
         {{ax::output_offset, 0.5}, {ax::power, 1}, {ax::scale, 0.1}, {ax::cap_in, 2}},
         3,
         0.5},
        {"power gain, both limits, below",
         4,
         gain,
         0,
         {},
         10,
         std::pow(power_scale_both * 10, 0.05)},
        {"power gain, both limits, past",
         4,
         gain,
         0,
         {},
         30,
         15 * (std::pow(power_scale_both * 15, 0.05) - 1.5) / 30 + 1.5},
        // no acceleration and unknown modes
        {"mode 6", 6, gain, 2, {}, 10, 1},
        {"mode 7", 7, plain, 2, {}, 10, 1},
        {"mode -1", -1, gain, 2, {}, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AxisCurve curve(c.mode, c.gain, c.cap_mode, c.params);
        expect_close(curve.at(c.x), c.expected);
    }
}

// The weight blends between 1 and the curve as 1 + w * (M - 1): M = 1.05 at half weight gives
// 1.025, and at zero weight the curve has no effect.
TEST(Curve, WeightScalesTheEffect) {
    const AxisCurve classic(0, plain, 2, {});
    expect_close(classic.at(10, 0.5), 1.025);
    expect_close(classic.at(10, 0), 1);
    expect_close(AxisCurve(6, gain, 2, {}).at(10, 0), 1);
}

// A cap_out of 1 leaves no acceleration to reach, so there is no cap point to compute and the
// three fields hold zero.
TEST(Curve, ClassicGainWithoutStepStoresZeroCap) {
    const AxisCurve curve(0, gain, 2, {{ax::cap_out, 1}});
    EXPECT_EQ(test::get(curve.state, 8), 0.0);   // cap_x
    EXPECT_EQ(test::get(curve.state, 16), 0.0);  // cap_y
    EXPECT_EQ(test::get(curve.state, 24), 0.0);  // constant
}

// Which bytes of the 72 each layout writes; the rest keep what they held.
TEST(Curve, PreparingWritesOnlyTheCurrentLayout) {
    struct Layout {
        std::int32_t mode;
        bool gain;
        // Gaps between ranges count as untouched. In the gain form of mode 3, for example, one
        // byte at 0 is followed by 32-bit fields from 4 on, so bytes 1 to 3 must keep the
        // sentinel.
        std::vector<std::pair<std::size_t, std::size_t>> written;  // [begin, end)
    };
    const std::vector<Layout> layouts = {
        {0, plain, {{0, 24}}},
        {0, gain, {{0, 40}}},
        {1, plain, {{0, 24}}},
        {1, gain, {{0, 32}}},
        {2, plain, {{0, 24}}},
        {2, gain, {{0, 32}}},
        {3, plain, {{0, 49}, {56, 72}}},
        {3, gain, {{0, 1}, {4, 24}}},
        {4, plain, {{0, 40}}},
        {4, gain, {{0, 56}}},
        {5, plain, {{0, 5}}},
        {6, gain, {}},
        {9, gain, {}},
    };
    // Not zero, so that a field written as 0 still shows up as changed.
    constexpr std::uint8_t sentinel = 0xAB;
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << "mode " << l.mode << (l.gain ? " gain" : " plain"));
        AxisBytes axis = default_axis();
        test::set_i32(axis, ax::mode, l.mode);
        bytes::store_flag(axis, ax::gain, l.gain);
        // For mode 5 this counts floats, and 4 of them make two points, the fewest that are used
        // as a table.
        test::set_i32(axis, ax::data_size, 4);
        State state;
        state.fill(sentinel);
        prepare_curve(axis, state);
        for (std::size_t k = 0; k < state.size(); ++k) {
            bool written = false;
            for (const auto& [begin, end] : l.written) {
                written = written || (k >= begin && k < end);
            }
            if (!written) {
                EXPECT_EQ(state[k], sentinel) << "byte " << k;
            }
        }
        // One changed byte is enough for a range, since a written value may itself happen to
        // contain 0xAB.
        for (const auto& [begin, end] : l.written) {
            bool changed = false;
            for (std::size_t k = begin; k < end; ++k) {
                changed = changed || state[k] != sentinel;
            }
            EXPECT_TRUE(changed) << "bytes " << begin << " to " << end;
        }
    }
}

float table_entry(const AxisBytes& axis, std::size_t k) {
    return bytes::load<float>(axis, ax::data + 4 * k);
}

// With smooth 0 and gamma 1 the sensitivity is 1/1.5 below 10/3, x/5 up to
// 7.5 and 1.5 above, so the table's ends are known.
TEST(Curve, SynchronousGainTable) {
    AxisBytes axis = default_axis();
    test::set_i32(axis, ax::mode, 3);
    test::set(axis, ax::smooth, 0);
    test::set_i32(axis, ax::data_size, 7);
    // The table has 12 octaves of 8 steps plus a closing point, entries 0 to 96. Entry 97 is the
    // first float past it and must survive, as must data_size, which this mode does not use for
    // its own table.
    bytes::store<float>(axis, ax::data + 4 * 97, 42.0f);
    State state{};
    prepare_curve(axis, state);

    EXPECT_EQ(bytes::load<std::int32_t>(axis, ax::data_size), 7);
    EXPECT_EQ(table_entry(axis, 97), 42.0f);
    EXPECT_EQ(state[0], 1);                              // divide
    EXPECT_EQ(bytes::load<std::int32_t>(state, 4), -3);  // first_octave
    EXPECT_EQ(bytes::load<std::int32_t>(state, 8), 9);   // end_octave
    EXPECT_EQ(bytes::load<std::int32_t>(state, 12), 8);  // per_octave
    EXPECT_EQ(bytes::load<double>(state, 16), 0.125);    // first_x

    // Entry 0 integrates [0, 0.125] with samples at 0.0625 and 0.125.
    EXPECT_FLOAT_EQ(table_entry(axis, 0), static_cast<float>(0.125 / 1.5));
    // Entries are output speeds, the sensitivity summed up from 0, and must rise because the
    // sensitivity is positive throughout.
    for (std::size_t k = 1; k < 97; ++k) {
        EXPECT_GT(table_entry(axis, k), table_entry(axis, k - 1)) << "entry " << k;
    }
    // The last segment, 480 to 512, lies where the sensitivity is 1.5.
    const double e95 = table_entry(axis, 95);
    const double e96 = table_entry(axis, 96);
    // Entries near 763 are single precision with steps of about 6e-5, hence the wide tolerance.
    EXPECT_NEAR(e96 - e95, 1.5 * 32, 1e-3);

    // Below first_x the multiplier is constant at entry 0 over 0.125, which also spares a division
    // by zero at speed 0.
    const double first = static_cast<double>(table_entry(axis, 0)) / 0.125;
    EXPECT_EQ(curve_multiplier(state, axis, 0.1, 1), first);
    EXPECT_EQ(curve_multiplier(state, axis, 0, 1), first);
    // x = 1 is table point 24 exactly (octave 2^0, first step).
    EXPECT_EQ(curve_multiplier(state, axis, 1, 1), static_cast<double>(table_entry(axis, 24)));
    EXPECT_NEAR(curve_multiplier(state, axis, 1, 1), 1 / 1.5, 1e-6);
    // Halfway between points 24 (1) and 25 (1.125).
    const double e24 = table_entry(axis, 24);
    const double e25 = table_entry(axis, 25);
    // The output speed is interpolated first and divided by x afterwards; interpolating the
    // multipliers instead would give another value.
    EXPECT_DOUBLE_EQ(curve_multiplier(state, axis, 1.0625, 1), ((e25 - e24) * 0.5 + e24) / 1.0625);
    // Beyond 512 the last segment is extended: pos = (11 + 1000/256 - 1) * 8 = 111.25.
    EXPECT_EQ(curve_multiplier(state, axis, 1000, 1), ((e96 - e95) * 16.25 + e95) / 1000);
    // The slow start costs 1.5 * 512 - e96, about 4.5, of output speed for good, so the multiplier
    // approaches 1.5 from below: about 1.4955 here.
    EXPECT_NEAR(curve_multiplier(state, axis, 1000, 1), 1.5 - (1.5 * 512 - e96) / 1000, 1e-9);
    // A position past the 32-bit index range falls back to the first entry.
    EXPECT_EQ(curve_multiplier(state, axis, 1e12, 1), first);
}

AxisBytes lookup_axis(const std::vector<std::pair<float, float>>& points, bool gain_form) {
    AxisBytes axis = default_axis();
    test::set_i32(axis, ax::mode, 5);
    bytes::store_flag(axis, ax::gain, gain_form);
    test::set_i32(axis, ax::data_size, static_cast<std::int32_t>(2 * points.size()));
    // Points are pairs of floats, x then y. The loop stops at the capacity while data_size keeps
    // the full count, so a list that is too long can be announced without writing past the data.
    for (std::size_t k = 0; k < points.size() && 2 * k + 1 < ax::data_capacity; ++k) {
        bytes::store<float>(axis, ax::data + 8 * k, points[k].first);
        bytes::store<float>(axis, ax::data + 8 * k + 4, points[k].second);
    }
    return axis;
}

// Takes the axis by value because prepare_curve may write to it; the caller's axis can then be
// used for several speeds.
double lookup_at(AxisBytes axis, double x, double w = 1) {
    State state{};
    prepare_curve(axis, state);
    return curve_multiplier(state, axis, x, w);
}

// In the plain form y is the multiplier, in the gain form it is the output speed and is divided by
// x. The same two points thus give 1.5 at 5.5 in one form and 1.5 / 5.5 in the other.
TEST(Curve, LookupTable) {
    const auto plain_axis = lookup_axis({{1, 1}, {10, 2}}, plain);
    const auto gain_axis = lookup_axis({{1, 1}, {10, 2}}, gain);
    struct Point {
        // A reference, so the axes must outlive the list of points.
        const AxisBytes& axis;
        double x;
        double expected;
    };
    const std::vector<Point> points = {
        {plain_axis, 5.5, 1.5},      {plain_axis, 20, 1 + (20.0 - 1) / 9},  // last segment extended
        {plain_axis, 0.5, 1},                                               // below the first point
        {plain_axis, 1, 1},                                                 // on a point
        {plain_axis, 10, 2},         {gain_axis, 0.5, 1},                   // first point: y0 / x0
        {gain_axis, 5.5, 1.5 / 5.5}, {gain_axis, 20, (1 + (20.0 - 1) / 9) / 20},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.x);
        expect_close(lookup_at(p.axis, p.x), p.expected);
    }
    // Zero speed gives M = 0, so the weighted result is 1 - w.
    EXPECT_EQ(lookup_at(plain_axis, 0, 0.25), 0.75);

    // A falling segment keeps falling past its end.
    const auto falling = lookup_axis({{1, 2}, {2, 1}}, plain);
    expect_close(lookup_at(falling, 1.5), 1.5);
    // The slope of -1 is followed without a floor: 2 - (4 - 1) = -1.
    expect_close(lookup_at(falling, 4), -1);

    // Odd sizes truncate: 5 values are 2 points.
    auto odd = lookup_axis({{1, 1}, {10, 2}, {20, 9}}, plain);
    // The third point is still in the data but must be ignored: 20 gives about 3.11 from the
    // extended segment, not the stored 9.
    test::set_i32(odd, ax::data_size, 5);
    expect_close(lookup_at(odd, 20), 1 + (20.0 - 1) / 9);
}

TEST(Curve, LookupTableSegmentWidthIsSinglePrecision) {
    const float xa = 0.1f;
    const float xb = 0.7f;
    const auto axis = lookup_axis({{xa, 0}, {xb, 1}}, plain);
    // This difference is rounded to single precision before the division. A width taken in double
    // would change t slightly, and the comparison below is exact.
    const float width = xb - xa;
    const double x = 0.4;
    const double t = (x - xa) / width;
    EXPECT_EQ(lookup_at(axis, x), t);
}

TEST(Curve, LookupTableOutsideTwoTo257PointsUsesTheFirstPoint) {
    const auto one = lookup_axis({{2, 3}}, plain);
    EXPECT_EQ(lookup_at(one, 50), 3);
    std::vector<std::pair<float, float>> many;
    // These points lie on y = 2x + 2. Used as a gain table they would give 2.02 at 100, so the 4.0
    // expected below shows that the table was set aside.
    for (int k = 0; k < 258; ++k) {
        many.emplace_back(static_cast<float>(k + 1), static_cast<float>(2 * k + 4));
    }
    auto too_many = lookup_axis(many, gain);
    EXPECT_EQ(lookup_at(too_many, 100), 4.0);  // y0 / x0 = 4 / 1
    // Dropping the last point leaves 257, the largest table in use, and 100.5 is interpolated
    // again: 2 * 99.5 + 4 = 203.
    auto all = lookup_axis(std::vector(many.begin(), many.end() - 1), plain);
    expect_close(lookup_at(all, 100.5), 2 * 99.5 + 4);
}

}  // namespace
}  // namespace kelvane::engine
