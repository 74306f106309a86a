// The classic curve: a power of the speed past an offset, with input and output limits.

#include <algorithm>
#include <cmath>

#include "engine/curves/parts.hpp"

namespace kelvane::engine::curves {
namespace {

// Prepares the form that limits the multiplier itself: 1 + sign * min(accel_term * (x -
// offset)^exponent / x, term_cap).
ClassicPlain prepare_classic_plain(const AxisSettings& a) {
    const double e = a.params.exponent;
    const double o = a.params.offset;
    const double ci = a.params.cap_in;
    const double co = a.params.cap_out;
    ClassicPlain c{.accel_term = 0, .term_cap = 0, .sign = 1, .offset = o, .exponent = e};
    if (a.cap_mode == CapMode::input) {
        c.accel_term = std::pow(a.params.acceleration, e - 1);
        // The limit is the term's own value at the input limit. With acceleration 0.01, exponent
        // 2, offset 0 and limit 50 it is 0.01 * 2500 / 50 = 0.5, so the multiplier stops at 1.5. A
        // limit of 0 means none.
        c.term_cap = ci > 0 ? c.accel_term * std::pow(ci - o, e) / ci : max_double;
    } else if (a.cap_mode == CapMode::both) {
        const double k = co - 1;
        // An output limit below 1 slows down: 0.5 gives a cap of 0.5 with sign -1, so the
        // multiplier falls towards 0.5.
        c.sign = k < -k ? -1 : 1;
        c.term_cap = std::max(k, -k);
        // The acceleration that reaches the output limit exactly at the input limit.
        c.accel_term =
            std::pow(std::pow((ci * c.term_cap) * std::pow(ci - o, -e), 1 / (e - 1)), e - 1);
    } else {
        c.accel_term = std::pow(a.params.acceleration, e - 1);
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

// Prepares the form that limits the slope of speed times multiplier. Up to cap_x the output
// follows the power; beyond it the output is a straight line of slope cap_y, and constant makes
// the two meet.
ClassicGain prepare_classic_gain(const AxisSettings& a) {
    const double e = a.params.exponent;
    const double o = a.params.offset;
    const double ci = a.params.cap_in;
    const double co = a.params.cap_out;
    const double acc = a.params.acceleration;
    ClassicGain c{.accel_term = 0,
                  .cap_x = max_double,
                  .cap_y = max_double,
                  .constant = 0,
                  .sign = 1,
                  .offset = o,
                  .exponent = e};
    if (a.cap_mode == CapMode::input) {
        c.accel_term = std::pow(acc, e - 1);
        if (ci > 0) {
            c.cap_x = ci;
            // The slope of the power at the input limit. With acceleration 0.01, exponent 2,
            // offset 0 and limit 50 it is 1, and constant is 50 * (0.5 - 1) = -25; both branches
            // of evaluate then give 0.5 at speed 50.
            c.cap_y = std::pow(acc * (ci - o), e - 1) * e;
            c.constant = ci * (c.accel_term * std::pow(ci - o, e) / ci - c.cap_y);
        }
    } else if (a.cap_mode == CapMode::both) {
        c.cap_x = ci;
        const double k = co - 1;
        c.cap_y = std::fabs(k);
        if (k < 0) {
            c.sign = -1;
        }
        // Solves the slope equation for the acceleration, so the configured one is not used. The
        // two minus signs cancel.
        c.accel_term = std::pow(-(std::pow(c.cap_y / e, 1 / (e - 1))) / (o - ci), e - 1);
        c.constant = ci * (c.accel_term * std::pow(ci - o, e) / ci - c.cap_y);
    } else {
        c.accel_term = std::pow(acc, e - 1);
        if (co > 0) {
            const double k = co - 1;
            c.cap_y = k;
            // An output limit of exactly 1 leaves the multiplier at 1: cap_x, cap_y and constant
            // are all 0. Going on with offset 0 would divide 0 by 0 below and store a NaN.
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
            // With acceleration 0.01, exponent 2, offset 5 and output limit 2, cap_x is 55 and
            // constant is 25 - 55 = -30.
            c.constant = c.cap_x * (c.accel_term * std::pow(c.cap_x - o, e) / c.cap_x - c.cap_y);
        }
    }
    return c;
}

// Offset and exponent are not stored; load_classic takes them from the axis record. The slot order
// must match the order it reads.
void store(Bytes s, const ClassicPlain& c) {
    put(s, 0, c.accel_term);
    put(s, 1, c.term_cap);
    put(s, 2, c.sign);
}

void store(Bytes s, const ClassicGain& c) {
    put(s, 0, c.accel_term);
    put(s, 1, c.cap_x);
    put(s, 2, c.cap_y);
    put(s, 3, c.constant);
    put(s, 4, c.sign);
}

}  // namespace

double evaluate(const ClassicPlain& c, double x) {
    // With an offset of 0 or more, this also keeps speed 0 away from the division by x.
    if (c.offset >= x) {
        return 1;
    }
    return std::min(c.accel_term * std::pow(x - c.offset, c.exponent) / x, c.term_cap) * c.sign + 1;
}

double evaluate(const ClassicGain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    const double f = c.cap_x > x ? c.accel_term * std::pow(x - c.offset, c.exponent) / x
                                 : c.constant / x + c.cap_y;
    return f * c.sign + 1;
}

void prepare_classic(const AxisSettings& a, State axis_record, State state) {
    (void)axis_record;  // only the synchronous gain form writes its table there
    a.gain ? store(state, prepare_classic_gain(a)) : store(state, prepare_classic_plain(a));
}

Any load_classic(ConstState s, ConstState axis, bool gain) {
    using bytes::load;
    // The form must be the one the state was prepared for: slot 1 is a limit on the term in one
    // and a speed in the other.
    if (gain) {
        return ClassicGain{get(s, 0),
                           get(s, 1),
                           get(s, 2),
                           get(s, 3),
                           get(s, 4),
                           load<double>(axis, ax::offset),
                           load<double>(axis, ax::exponent)};
    }
    return ClassicPlain{get(s, 0), get(s, 1), get(s, 2), load<double>(axis, ax::offset),
                        load<double>(axis, ax::exponent)};
}

}  // namespace kelvane::engine::curves
