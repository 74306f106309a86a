#include "engine/curve.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <variant>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;
using bytes::Bytes;
using bytes::ConstBytes;

constexpr double max_double = std::numeric_limits<double>::max();
constexpr double two_pi = 6.283185307179586;

enum Mode : std::int32_t {
    classic = 0,
    jump = 1,
    natural = 2,
    synchronous = 3,
    power = 4,
    lookup = 5,
};

// Layout of the synchronous gain table, as the driver reads it.
constexpr std::int32_t sync_first_octave = -3;
constexpr std::int32_t sync_end_octave = 9;
constexpr std::int32_t sync_per_octave = 8;
constexpr double sync_first_x = 0.125;

// The settings of one axis record that curves are prepared from.
struct Axis {
    std::int32_t mode;
    bool gain;
    double offset;
    double output_offset;
    double acceleration;
    double decay;
    double gamma;
    double motivity;
    double exponent;
    double scale;
    double power;
    double limit;
    double sync;
    double smooth;
    double cap_in;
    double cap_out;
    std::int32_t cap_mode;
    std::int32_t data_size;
};

Axis read_axis(ConstBytes a) {
    using bytes::load;
    return Axis{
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

// Most state fields are f64 in consecutive 8-byte slots.
void put(Bytes state, std::size_t slot, double value) {
    bytes::store<double>(state, slot * 8, value);
}
double get(ConstBytes state, std::size_t slot) {
    return bytes::load<double>(state, slot * 8);
}

float data_value(ConstBytes axis, std::size_t index) {
    return bytes::load<float>(axis, ax::data + index * sizeof(float));
}

// Clamped interpolation between a and b: stays between them for t in [0, 1]
// and continues in the segment's direction past b.
double interpolate(double a, double b, double t) {
    const double v = (b - a) * t + a;
    if ((t > 1) == (b > a)) {
        return std::max(v, b);
    }
    return std::min(v, b);
}

// ---- classic ----

curves::ClassicPlain prepare_classic_plain(const Axis& a) {
    const double e = a.exponent;
    const double o = a.offset;
    const double ci = a.cap_in;
    const double co = a.cap_out;
    curves::ClassicPlain c{.accel_term = 0, .term_cap = 0, .sign = 1, .offset = o, .exponent = e};
    if (a.cap_mode == 1) {
        c.accel_term = std::pow(a.acceleration, e - 1);
        c.term_cap = ci > 0 ? c.accel_term * std::pow(ci - o, e) / ci : max_double;
    } else if (a.cap_mode == 0) {
        const double k = co - 1;
        c.sign = k < -k ? -1 : 1;
        c.term_cap = std::max(k, -k);
        // The acceleration that reaches the output limit exactly at the input limit.
        c.accel_term =
            std::pow(std::pow((ci * c.term_cap) * std::pow(ci - o, -e), 1 / (e - 1)), e - 1);
    } else {
        c.accel_term = std::pow(a.acceleration, e - 1);
        if (co > 0) {
            const double k = co - 1;
            c.term_cap = std::fabs(k);
            c.sign = k < 0 ? -1 : 1;
        } else {
            c.term_cap = max_double;
        }
    }
    return c;
}

curves::ClassicGain prepare_classic_gain(const Axis& a) {
    const double e = a.exponent;
    const double o = a.offset;
    const double ci = a.cap_in;
    const double co = a.cap_out;
    const double acc = a.acceleration;
    curves::ClassicGain c{.accel_term = 0,
                          .cap_x = max_double,
                          .cap_y = max_double,
                          .constant = 0,
                          .sign = 1,
                          .offset = o,
                          .exponent = e};
    if (a.cap_mode == 1) {
        c.accel_term = std::pow(acc, e - 1);
        if (ci > 0) {
            c.cap_x = ci;
            c.cap_y = std::pow(acc * (ci - o), e - 1) * e;
            c.constant = ci * (c.accel_term * std::pow(ci - o, e) / ci - c.cap_y);
        }
    } else if (a.cap_mode == 0) {
        c.cap_x = ci;
        const double k = co - 1;
        c.cap_y = std::fabs(k);
        if (k < 0) {
            c.sign = -1;
        }
        c.accel_term = std::pow(-(std::pow(c.cap_y / e, 1 / (e - 1))) / (o - ci), e - 1);
        c.constant = ci * (c.accel_term * std::pow(ci - o, e) / ci - c.cap_y);
    } else {
        c.accel_term = std::pow(acc, e - 1);
        if (co > 0) {
            const double k = co - 1;
            c.cap_y = k;
            if (k == 0) {
                c.cap_x = 0;
                return c;
            }
            if (k < 0) {
                c.cap_y = -k;
                c.sign = -1;
            }
            // The speed at which the slope reaches the limit.
            c.cap_x = (acc * o + std::pow(c.cap_y / e, 1 / (e - 1))) / acc;
            c.constant = c.cap_x * (c.accel_term * std::pow(c.cap_x - o, e) / c.cap_x - c.cap_y);
        }
    }
    return c;
}

void store(Bytes s, const curves::ClassicPlain& c) {
    put(s, 0, c.accel_term);
    put(s, 1, c.term_cap);
    put(s, 2, c.sign);
}

void store(Bytes s, const curves::ClassicGain& c) {
    put(s, 0, c.accel_term);
    put(s, 1, c.cap_x);
    put(s, 2, c.cap_y);
    put(s, 3, c.constant);
    put(s, 4, c.sign);
}

double evaluate(const curves::ClassicPlain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    return std::min(c.accel_term * std::pow(x - c.offset, c.exponent) / x, c.term_cap) * c.sign + 1;
}

double evaluate(const curves::ClassicGain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    const double f = c.cap_x > x ? c.accel_term * std::pow(x - c.offset, c.exponent) / x
                                 : c.constant / x + c.cap_y;
    return f * c.sign + 1;
}

// ---- jump ----

curves::JumpPlain prepare_jump(const Axis& a) {
    const double width = a.smooth * a.cap_in;
    return {.step_x = a.cap_in, .step_y = a.cap_out - 1, .rate = width < 1 ? 0 : two_pi / width};
}

curves::JumpGain prepare_jump_gain(const Axis& a) {
    const auto j = prepare_jump(a);
    return {.step_x = j.step_x,
            .step_y = j.step_y,
            .rate = j.rate,
            .constant = -(std::log(std::exp(a.cap_in * j.rate) + 1) / j.rate) * j.step_y};
}

void store(Bytes s, const curves::JumpPlain& c) {
    put(s, 0, c.step_x);
    put(s, 1, c.step_y);
    put(s, 2, c.rate);
}

void store(Bytes s, const curves::JumpGain& c) {
    put(s, 0, c.step_x);
    put(s, 1, c.step_y);
    put(s, 2, c.rate);
    put(s, 3, c.constant);
}

double evaluate(const curves::JumpPlain& c, double x) {
    if (c.rate != 0) {
        return c.step_y / (std::exp(c.rate * (c.step_x - x)) + 1) + 1;
    }
    return c.step_x > x ? 1 : c.step_y + 1;
}

double evaluate(const curves::JumpGain& c, double x) {
    if (x <= 0) {
        return 1;
    }
    if (c.rate != 0) {
        return (c.step_y * (x + std::log(std::exp((c.step_x - x) * c.rate) + 1) / c.rate) +
                c.constant) /
                   x +
               1;
    }
    return c.step_x > x ? 1 : (x - c.step_x) * c.step_y / x + 1;
}

// ---- natural ----

curves::NaturalPlain prepare_natural(const Axis& a) {
    return {.offset = a.offset, .rate = a.decay / std::fabs(a.limit - 1), .reach = a.limit - 1};
}

curves::NaturalGain prepare_natural_gain(const Axis& a) {
    const auto n = prepare_natural(a);
    return {.offset = n.offset, .rate = n.rate, .reach = n.reach, .constant = -n.reach / n.rate};
}

void store(Bytes s, const curves::NaturalPlain& c) {
    put(s, 0, c.offset);
    put(s, 1, c.rate);
    put(s, 2, c.reach);
}

void store(Bytes s, const curves::NaturalGain& c) {
    put(s, 0, c.offset);
    put(s, 1, c.rate);
    put(s, 2, c.reach);
    put(s, 3, c.constant);
}

double evaluate(const curves::NaturalPlain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    const double d = c.offset - x;
    return (1 - (c.offset - std::exp(c.rate * d) * d) / x) * c.reach + 1;
}

double evaluate(const curves::NaturalGain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    const double d = c.offset - x;
    return ((std::exp(d * c.rate) / c.rate - d) * c.reach + c.constant) / x + 1;
}

// ---- synchronous ----

curves::SyncPlain prepare_sync(const Axis& a) {
    curves::SyncPlain c{};
    c.log_motivity = std::log(a.motivity);
    c.gamma_over_log = a.gamma / c.log_motivity;
    c.log_sync = std::log(a.sync);
    c.sync = a.sync;
    c.sharpness = a.smooth == 0 ? 16 : 0.5 / a.smooth;
    c.inv_sharpness = 1 / c.sharpness;
    c.hard = c.sharpness >= 16;
    c.inv_motivity = 1 / a.motivity;
    c.motivity = a.motivity;
    return c;
}

void store(Bytes s, const curves::SyncPlain& c) {
    put(s, 0, c.log_motivity);
    put(s, 1, c.gamma_over_log);
    put(s, 2, c.log_sync);
    put(s, 3, c.sync);
    put(s, 4, c.sharpness);
    put(s, 5, c.inv_sharpness);
    bytes::store_flag(s, 48, c.hard);
    put(s, 7, c.inv_motivity);
    put(s, 8, c.motivity);
}

void store(Bytes s, const curves::SyncGain& c) {
    bytes::store_flag(s, 0, c.divide);
    bytes::store<std::int32_t>(s, 4, c.first_octave);
    bytes::store<std::int32_t>(s, 8, c.end_octave);
    bytes::store<std::int32_t>(s, 12, c.per_octave);
    put(s, 2, c.first_x);
}

// The synchronous sensitivity S(x).
double evaluate(const curves::SyncPlain& c, double x) {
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
    const double t = std::log(x) - c.log_sync;
    const double u =
        t > 0 ? std::pow(std::tanh(std::pow(t * c.gamma_over_log, c.sharpness)), c.inv_sharpness)
              : -(std::pow(std::tanh(std::pow(t * (-c.gamma_over_log), c.sharpness)),
                           c.inv_sharpness));
    return std::exp(u * c.log_motivity);
}

// The running integral of S at 2^(i-3) * (1 + j/8) for 12 octaves, then at
// 512, each segment by two half-steps.
std::array<float, curves::sync_table_size> sync_table(const curves::SyncPlain& s) {
    std::array<float, curves::sync_table_size> table{};
    double integral = 0;
    double r = 0;
    std::size_t entry = 0;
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
    if (v > -2147483649.0 && v < 2147483648.0) {
        return static_cast<std::int32_t>(v);
    }
    return std::numeric_limits<std::int32_t>::min();
}

double evaluate(const curves::SyncGain& c, double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    std::int64_t e = static_cast<std::int64_t>((bits >> 52) & 0x7ff) - 1023;
    e = std::min<std::int64_t>(e, std::int64_t{c.end_octave} - 1);
    const double first = c.divide ? c.table[0] / c.first_x : c.table[0];
    if (e - c.first_octave < 0) {
        return first;
    }
    const double frac = x * std::ldexp(1.0, static_cast<int>(-e)) - 1;
    const double pos =
        (static_cast<double>(e - c.first_octave) + frac) * static_cast<double>(c.per_octave);
    const std::int64_t i = std::min<std::int64_t>(truncate_i32(pos), 95);
    const double t = pos - static_cast<double>(i);
    if (i < 0) {
        return first;
    }
    const auto k = static_cast<std::size_t>(i);
    const double v = interpolate(c.table[k], c.table[k + 1], t);
    return c.divide ? v / x : v;
}

// ---- power ----

struct PowerBase {
    double scale;
    double offset_x;
    double output_offset;
    double constant;
};

PowerBase power_base(const Axis& a, double scale) {
    const double p = a.power;
    const double oo = a.output_offset;
    const double offset_x = std::pow(oo / (p + 1), 1 / p) / scale;
    return {.scale = scale,
            .offset_x = offset_x,
            .output_offset = oo,
            .constant = p * (oo * offset_x) / (p + 1)};
}

double power_value(double offset_x, double output_offset, double constant, double scale, double p,
                   double x) {
    if (offset_x >= x) {
        return output_offset;
    }
    return constant / x + std::pow(scale * x, p);
}

curves::PowerPlain prepare_power_plain(const Axis& a) {
    const double p = a.power;
    const double ci = a.cap_in;
    const double co = a.cap_out;
    if (a.cap_mode == 0) {
        // The output offset plays no part with both limits.
        return {.offset_x = 0,
                .output_offset = 0,
                .scale = std::pow(co, 1 / p) / ci,
                .constant = 0,
                .cap = co,
                .power = p};
    }
    const auto b = power_base(a, a.scale);
    curves::PowerPlain c{.offset_x = b.offset_x,
                         .output_offset = b.output_offset,
                         .scale = b.scale,
                         .constant = b.constant,
                         .cap = max_double,
                         .power = p};
    if (a.cap_mode == 1) {
        if (ci > 0) {
            c.cap =
                c.offset_x >= ci ? a.output_offset : c.constant / ci + std::pow(c.scale * ci, p);
        }
    } else if (co > 0) {
        c.cap = co;
    }
    return c;
}

curves::PowerGain prepare_power_gain(const Axis& a) {
    const double p = a.power;
    const double ci = a.cap_in;
    const double co = a.cap_out;
    const double oo = a.output_offset;
    // With both limits the slope reaches the output limit exactly at the input limit.
    const double scale = a.cap_mode == 0 ? std::pow(co / (p + 1), 1 / p) / ci : a.scale;
    const auto b = power_base(a, scale);
    curves::PowerGain c{.offset_x = b.offset_x,
                        .output_offset = b.output_offset,
                        .scale = b.scale,
                        .constant = b.constant,
                        .cap_x = max_double,
                        .cap_y = max_double,
                        .cap_constant = 0,
                        .power = p};
    if (a.cap_mode == 1) {
        if (ci > 0) {
            if (c.offset_x >= ci) {
                c.cap_x = 0;
                c.cap_y = oo;
                c.cap_constant = 0;
                return c;
            }
            c.cap_x = ci;
            c.cap_y = std::pow(c.scale * ci, p) * (p + 1);
        }
    } else if (a.cap_mode == 0) {
        c.cap_x = ci;
        c.cap_y = co;
    } else if (co > 0) {
        c.cap_x = std::pow(co / (p + 1), 1 / p) / c.scale;
        c.cap_y = co;
    }
    if (c.offset_x < c.cap_x) {
        const double v = c.constant / c.cap_x + std::pow(c.scale * c.cap_x, p);
        c.cap_constant = c.cap_x * (v - c.cap_y);
    } else {
        c.cap_constant = c.cap_x * (oo - c.cap_y);
    }
    return c;
}

void store(Bytes s, const curves::PowerPlain& c) {
    put(s, 0, c.offset_x);
    put(s, 1, c.output_offset);
    put(s, 2, c.scale);
    put(s, 3, c.constant);
    put(s, 4, c.cap);
}

void store(Bytes s, const curves::PowerGain& c) {
    put(s, 0, c.offset_x);
    put(s, 1, c.output_offset);
    put(s, 2, c.scale);
    put(s, 3, c.constant);
    put(s, 4, c.cap_x);
    put(s, 5, c.cap_y);
    put(s, 6, c.cap_constant);
}

double evaluate(const curves::PowerPlain& c, double x) {
    return std::min(power_value(c.offset_x, c.output_offset, c.constant, c.scale, c.power, x),
                    c.cap);
}

double evaluate(const curves::PowerGain& c, double x) {
    if (c.cap_x > x) {
        return power_value(c.offset_x, c.output_offset, c.constant, c.scale, c.power, x);
    }
    return c.cap_constant / x + c.cap_y;
}

// ---- lookup table ----

void store_lookup(Bytes s, const Axis& a) {
    bytes::store<std::int32_t>(s, 0, a.data_size / 2);
    bytes::store_flag(s, 4, a.gain);
}

double lookup_first_point(const curves::Lookup& c) {
    const double y0 = c.data[1];
    return c.gain ? y0 / c.data[0] : y0;
}

double evaluate(const curves::Lookup& c, double x) {
    if (x <= 0) {
        return 0;
    }
    const std::int32_t n = c.point_count;
    if (n < 2 || n > 257) {
        return lookup_first_point(c);
    }
    const auto px = [&c](std::int32_t k) { return c.data[2 * static_cast<std::size_t>(k)]; };
    const auto py = [&c](std::int32_t k) { return c.data[2 * static_cast<std::size_t>(k) + 1]; };
    const auto finish = [&c, x](double v) { return c.gain ? v / x : v; };
    std::int32_t lo = 0;
    std::int32_t hi = n - 2;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        if (px(mid) > x) {
            hi = mid - 1;
        } else if (x > px(mid)) {
            lo = mid + 1;
        } else {
            return finish(py(mid));
        }
    }
    if (lo <= 0) {
        return lookup_first_point(c);
    }
    const float width = px(lo) - px(lo - 1);  // single precision, as the driver has it
    const double t = (x - px(lo - 1)) / width;
    return finish(interpolate(py(lo - 1), py(lo), t));
}

double evaluate(const curves::Flat&, double) {
    return 1;
}

// ---- loading a state for evaluation ----

curves::Any load_curve(ConstBytes s, ConstBytes axis) {
    using bytes::load;
    const auto mode = load<std::int32_t>(axis, ax::mode);
    const bool gain = bytes::load_flag(axis, ax::gain);
    const double axis_offset = load<double>(axis, ax::offset);
    const double axis_exponent = load<double>(axis, ax::exponent);
    const double axis_power = load<double>(axis, ax::power);
    switch (mode) {
        case classic:
            if (gain) {
                return curves::ClassicGain{get(s, 0), get(s, 1),   get(s, 2),    get(s, 3),
                                           get(s, 4), axis_offset, axis_exponent};
            }
            return curves::ClassicPlain{get(s, 0), get(s, 1), get(s, 2), axis_offset,
                                        axis_exponent};
        case jump:
            if (gain) {
                return curves::JumpGain{get(s, 0), get(s, 1), get(s, 2), get(s, 3)};
            }
            return curves::JumpPlain{get(s, 0), get(s, 1), get(s, 2)};
        case natural:
            if (gain) {
                return curves::NaturalGain{get(s, 0), get(s, 1), get(s, 2), get(s, 3)};
            }
            return curves::NaturalPlain{get(s, 0), get(s, 1), get(s, 2)};
        case synchronous:
            if (gain) {
                curves::SyncGain c{.divide = bytes::load_flag(s, 0),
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
            return curves::SyncPlain{get(s, 0),
                                     get(s, 1),
                                     get(s, 2),
                                     get(s, 3),
                                     get(s, 4),
                                     get(s, 5),
                                     bytes::load_flag(s, 48),
                                     get(s, 7),
                                     get(s, 8)};
        case power:
            if (gain) {
                return curves::PowerGain{get(s, 0), get(s, 1), get(s, 2), get(s, 3),
                                         get(s, 4), get(s, 5), get(s, 6), axis_power};
            }
            return curves::PowerPlain{get(s, 0), get(s, 1), get(s, 2),
                                      get(s, 3), get(s, 4), axis_power};
        case lookup: {
            curves::Lookup c{.point_count = load<std::int32_t>(s, 0),
                             .gain = bytes::load_flag(s, 4),
                             .data = {}};
            for (std::size_t k = 0; k < c.data.size(); ++k) {
                c.data[k] = data_value(axis, k);
            }
            return c;
        }
        default:
            return curves::Flat{};
    }
}

}  // namespace

void prepare_curve(std::span<std::uint8_t> axis_record, std::span<std::uint8_t> curve_state) {
    const Axis a = read_axis(axis_record);
    switch (a.mode) {
        case classic:
            a.gain ? store(curve_state, prepare_classic_gain(a))
                   : store(curve_state, prepare_classic_plain(a));
            break;
        case jump:
            a.gain ? store(curve_state, prepare_jump_gain(a)) : store(curve_state, prepare_jump(a));
            break;
        case natural:
            a.gain ? store(curve_state, prepare_natural_gain(a))
                   : store(curve_state, prepare_natural(a));
            break;
        case synchronous:
            if (a.gain) {
                const auto table = sync_table(prepare_sync(a));
                for (std::size_t k = 0; k < table.size(); ++k) {
                    bytes::store<float>(axis_record, ax::data + k * sizeof(float), table[k]);
                }
                store(curve_state, curves::SyncGain{.divide = true,
                                                    .first_octave = sync_first_octave,
                                                    .end_octave = sync_end_octave,
                                                    .per_octave = sync_per_octave,
                                                    .first_x = sync_first_x,
                                                    .table = {}});
            } else {
                store(curve_state, prepare_sync(a));
            }
            break;
        case power:
            a.gain ? store(curve_state, prepare_power_gain(a))
                   : store(curve_state, prepare_power_plain(a));
            break;
        case lookup:
            store_lookup(curve_state, a);
            break;
        default:
            break;
    }
}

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
