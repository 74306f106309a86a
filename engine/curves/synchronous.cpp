// The synchronous curve: a logistic on log speed around the synchronisation speed;
// its gain form is a table the driver interpolates by octave.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/curves/parts.hpp"

namespace kelvane::engine::curves {
namespace {

// Layout of the synchronous gain table, as the driver reads it.
constexpr std::int32_t sync_first_octave = -3;
// Prepares and evaluates the synchronous curve, either from its formula or from a table. The plain
// form keeps its constants in the curve state. For the gain form, prepare_synchronous integrates
// the plain curve into a table in the axis record and leaves only the table's layout in the state,
// so load_synchronous needs both. Evaluation finds the octave from the exponent bits of x,
// interpolates the integral and divides by x. The octave constants fix 12 * 8 + 1 = 97 entries, on
// which the index limit in evaluate depends.
constexpr std::int32_t sync_end_octave = 9;
constexpr std::int32_t sync_per_octave = 8;
constexpr double sync_first_x = 0.125;

SyncPlain prepare_sync(const AxisSettings& a) {
    SyncPlain c{};
    c.log_motivity = std::log(a.params.motivity);
    c.gamma_over_log = a.params.gamma / c.log_motivity;
    c.log_sync = std::log(a.params.sync);
    c.sync = a.params.sync;
    // A smooth of 0 would divide by zero, so it takes the sharpness at which the hard form begins.
    // A smooth of 0.5 gives sharpness 1; values above 0 up to 0.03125 also select the hard form.
    c.sharpness = a.params.smooth == 0 ? 16 : 0.5 / a.params.smooth;
    c.inv_sharpness = 1 / c.sharpness;
    c.hard = c.sharpness >= 16;
    c.inv_motivity = 1 / a.params.motivity;
    c.motivity = a.params.motivity;
    return c;
}

void store(Bytes s, const SyncPlain& c) {
    put(s, 0, c.log_motivity);
    put(s, 1, c.gamma_over_log);
    put(s, 2, c.log_sync);
    put(s, 3, c.sync);
    put(s, 4, c.sharpness);
    put(s, 5, c.inv_sharpness);
    // The flag takes the place of slot 6, at byte 48, so the doubles resume at slot 7.
    bytes::store_flag(s, 48, c.hard);
    put(s, 7, c.inv_motivity);
    put(s, 8, c.motivity);
}

void store(Bytes s, const SyncGain& c) {
    bytes::store_flag(s, 0, c.divide);
    bytes::store<std::int32_t>(s, 4, c.first_octave);
    bytes::store<std::int32_t>(s, 8, c.end_octave);
    bytes::store<std::int32_t>(s, 12, c.per_octave);
    put(s, 2, c.first_x);
}

// The running integral of S at 2^(i-3) * (1 + j/8) for 12 octaves, then at
// 512, each segment by two half-steps.
std::array<float, sync_table_size> sync_table(const SyncPlain& s) {
    std::array<float, sync_table_size> table{};
    double integral = 0;
    double r = 0;
    std::size_t entry = 0;
    // Extends the integral from r to q, sampling the curve at the middle and the end of the
    // segment. The sum stays in double and only the stored entry is rounded to float, so rounding
    // does not build up from entry to entry. The first call covers 0 to 0.125 as one segment.
    const auto add_point = [&](double q) {
        const double h = (q - r) * 0.5;
        integral = integral + evaluate(s, r + h) * h;
        integral = integral + evaluate(s, r + 2 * h) * h;
        r = q;
        table[entry++] = static_cast<float>(integral);
    };
    for (int i = 0; i < sync_end_octave - sync_first_octave; ++i) {
        for (int j = 0; j < sync_per_octave; ++j) {
            add_point((8 + j) * (std::ldexp(1.0, i + sync_first_octave) / 8));
        }
    }
    add_point(std::ldexp(1.0, sync_end_octave));
    return table;
}

// Truncation toward zero with the driver's 32-bit conversion: a value that
// is not a number or lies outside the i32 range becomes INT32_MIN.
std::int64_t truncate_i32(double v) {
    // NaN fails both comparisons. The lower bound lets in fractions such as -2147483648.5, which
    // truncate to a valid i32.
    if (v > -2147483649.0 && v < 2147483648.0) {
        return static_cast<std::int32_t>(v);
    }
    return std::numeric_limits<std::int32_t>::min();
}

}  // namespace

// The synchronous sensitivity S(x).
double evaluate(const SyncPlain& c, double x) {
    // The hard form is a clamped power law: between the ends it equals (x / sync)^gamma. With
    // motivity 1.5, gamma 1 and sync 5 it rises from 1 / 1.5 at about 3.33 to 1.5 at 7.5.
    if (c.hard) {
        const double t = (std::log(x) - c.log_sync) * c.gamma_over_log;
        if (t < -1) {
            return c.inv_motivity;
        }
        if (t > 1) {
            return c.motivity;
        }
        return std::exp(t * c.log_motivity);
    }
    if (x == c.sync) {
        return 1;
    }
    // Each side of the sync speed raises a non-negative number to the sharpness, since pow gives
    // NaN for a negative base with a fractional exponent. The lower side is then negated, so u
    // stays within -1 and 1 and the result between 1 / motivity and motivity.
    const double t = std::log(x) - c.log_sync;
    const double u =
        t > 0 ? std::pow(std::tanh(std::pow(t * c.gamma_over_log, c.sharpness)), c.inv_sharpness)
              : -(std::pow(std::tanh(std::pow(t * (-c.gamma_over_log), c.sharpness)),
                           c.inv_sharpness));
    return std::exp(u * c.log_motivity);
}

double evaluate(const SyncGain& c, double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    std::int64_t e = static_cast<std::int64_t>((bits >> 52) & 0x7ff) - 1023;
    // Speeds past the last octave are measured from its start, so their fraction exceeds 1 and
    // they extend the final segment.
    e = std::min<std::int64_t>(e, std::int64_t{c.end_octave} - 1);
    // Speeds below the table, 0 included, get the average sensitivity over the first segment,
    // which also avoids dividing by x = 0.
    const double first = c.divide ? c.table[0] / c.first_x : c.table[0];
    if (e - c.first_octave < 0) {
        return first;
    }
    const double frac = x * std::ldexp(1.0, static_cast<int>(-e)) - 1;
    // For x = 3 the octave is 1 and the fraction 0.5, so the position is (4 + 0.5) * 8 = 36, the
    // entry integrated up to 3.
    const double pos =
        (static_cast<double>(e - c.first_octave) + frac) * static_cast<double>(c.per_octave);
    // Index 95 keeps k + 1 on the last entry, 96. t is taken after this limit and may pass 1,
    // which interpolate continues as a line. NaN or a position beyond i32 turns negative and
    // returns the first sensitivity.
    const std::int64_t i = std::min<std::int64_t>(truncate_i32(pos), 95);
    const double t = pos - static_cast<double>(i);
    if (i < 0) {
        return first;
    }
    const auto k = static_cast<std::size_t>(i);
    const double v = interpolate(c.table[k], c.table[k + 1], t);
    return c.divide ? v / x : v;
}

void prepare_synchronous(const AxisSettings& a, State axis_record, State state) {
    if (!a.gain) {
        store(state, prepare_sync(a));
        return;
    }
    const auto table = sync_table(prepare_sync(a));
    for (std::size_t k = 0; k < table.size(); ++k) {
        bytes::store<float>(axis_record, ax::data + k * sizeof(float), table[k]);
    }
    store(state, SyncGain{.divide = true,
                          .first_octave = sync_first_octave,
                          .end_octave = sync_end_octave,
                          .per_octave = sync_per_octave,
                          .first_x = sync_first_x,
                          .table = {}});
}

Any load_synchronous(ConstState s, ConstState axis, bool gain) {
    using bytes::load;
    if (gain) {
        SyncGain c{.divide = bytes::load_flag(s, 0),
                   .first_octave = load<std::int32_t>(s, 4),
                   .end_octave = load<std::int32_t>(s, 8),
                   .per_octave = load<std::int32_t>(s, 12),
                   .first_x = get(s, 2),
                   .table = {}};
        for (std::size_t k = 0; k < c.table.size(); ++k) {
            c.table[k] = data_value(axis, k);
        }
        return c;
    }
    return SyncPlain{
        get(s, 0), get(s, 1), get(s, 2), get(s, 3), get(s, 4), get(s, 5), bytes::load_flag(s, 48),
        get(s, 7), get(s, 8)};
}

}  // namespace kelvane::engine::curves
