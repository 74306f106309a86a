// The power curve: scale times speed to a power, with an output offset and limits.

#include <algorithm>
#include <cmath>

#include "engine/curves/parts.hpp"

namespace kelvane::engine::curves {
namespace {

// Prepares, stores, reloads and evaluates a power curve in two forms. The plain form limits the
// sensitivity itself; the gain form limits the slope of x times the sensitivity and carries on
// along a straight line past the cap. Both start from power_base and share power_value below their
// cap. The state holds all the constants but the power, which load_power takes from the axis
// record, so that record must still hold the power the state was prepared with.
struct PowerBase {
    double scale;
    double offset_x;
    double output_offset;
    double constant;
};

// offset_x is where the slope (p + 1) * (scale * x)^p reaches the output offset, and the constant
// makes the value equal the output offset there, so the flat start joins the curve without a step.
// With p = 1, offset 2 and scale 1, offset_x is 1 and the constant 1, and at x = 1 the sum 1 / 1 +
// 1 is 2.
PowerBase power_base(const AxisSettings& a, double scale) {
    const double p = a.params.power;
    const double oo = a.params.output_offset;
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

PowerPlain prepare_power_plain(const AxisSettings& a) {
    const double p = a.params.power;
    const double ci = a.params.cap_in;
    const double co = a.params.cap_out;
    // The scale is solved so that the curve meets cap_out exactly at cap_in: power 2, cap_out 4
    // and cap_in 10 give 0.2, and (0.2 * 10)^2 is 4.
    if (a.cap_mode == CapMode::both) {
        // The output offset plays no part with both limits.
        return {.offset_x = 0,
                .output_offset = 0,
                .scale = std::pow(co, 1 / p) / ci,
                .constant = 0,
                .cap = co,
                .power = p};
    }
    const auto b = power_base(a, a.params.scale);
    PowerPlain c{.offset_x = b.offset_x,
                 .output_offset = b.output_offset,
                 .scale = b.scale,
                 .constant = b.constant,
                 .cap = max_double,
                 .power = p};
    // An input limit becomes an output cap, the curve's own value at cap_in, or the output offset
    // if the curve is still flat there. A limit of 0 or less leaves the cap at max_double.
    if (a.cap_mode == CapMode::input) {
        if (ci > 0) {
            c.cap = c.offset_x >= ci ? a.params.output_offset
                                     : c.constant / ci + std::pow(c.scale * ci, p);
        }
    } else if (co > 0) {
        c.cap = co;
    }
    return c;
}

PowerGain prepare_power_gain(const AxisSettings& a) {
    const double p = a.params.power;
    const double ci = a.params.cap_in;
    const double co = a.params.cap_out;
    const double oo = a.params.output_offset;
    // With both limits the slope reaches the output limit exactly at the input limit.
    const double scale =
        a.cap_mode == CapMode::both ? std::pow(co / (p + 1), 1 / p) / ci : a.params.scale;
    const auto b = power_base(a, scale);
    PowerGain c{.offset_x = b.offset_x,
                .output_offset = b.output_offset,
                .scale = b.scale,
                .constant = b.constant,
                .cap_x = max_double,
                .cap_y = max_double,
                .cap_constant = 0,
                .power = p};
    if (a.cap_mode == CapMode::input) {
        if (ci > 0) {
            // The limit falls within the flat start, so cap_x = 0 sends positive speeds to the
            // capped branch, which then yields the output offset.
            if (c.offset_x >= ci) {
                c.cap_x = 0;
                c.cap_y = oo;
                c.cap_constant = 0;
                return c;
            }
            c.cap_x = ci;
            c.cap_y = std::pow(c.scale * ci, p) * (p + 1);
        }
    } else if (a.cap_mode == CapMode::both) {
        c.cap_x = ci;
        c.cap_y = co;
    } else if (co > 0) {
        // Inverts the slope formula to find the speed at which the slope reaches cap_out.
        c.cap_x = std::pow(co / (p + 1), 1 / p) / c.scale;
        c.cap_y = co;
    }
    // Chosen so that cap_constant / cap_x + cap_y equals the uncapped value at cap_x, which keeps
    // the curve continuous. With power 1, scale 1, no output offset and cap_out 4, cap_x is 2 and
    // the constant 2 * (2 - 4) = -4; x = 4 then gives -1 + 4 = 3.
    if (c.offset_x < c.cap_x) {
        const double v = c.constant / c.cap_x + std::pow(c.scale * c.cap_x, p);
        c.cap_constant = c.cap_x * (v - c.cap_y);
    } else {
        c.cap_constant = c.cap_x * (oo - c.cap_y);
    }
    return c;
}

void store(Bytes s, const PowerPlain& c) {
    put(s, 0, c.offset_x);
    put(s, 1, c.output_offset);
    put(s, 2, c.scale);
    put(s, 3, c.constant);
    put(s, 4, c.cap);
}

void store(Bytes s, const PowerGain& c) {
    put(s, 0, c.offset_x);
    put(s, 1, c.output_offset);
    put(s, 2, c.scale);
    put(s, 3, c.constant);
    put(s, 4, c.cap_x);
    put(s, 5, c.cap_y);
    put(s, 6, c.cap_constant);
}

}  // namespace

double evaluate(const PowerPlain& c, double x) {
    return std::min(power_value(c.offset_x, c.output_offset, c.constant, c.scale, c.power, x),
                    c.cap);
}

double evaluate(const PowerGain& c, double x) {
    // Without a cap, cap_x is max_double, so smaller speeds stay on the power curve.
    if (c.cap_x > x) {
        return power_value(c.offset_x, c.output_offset, c.constant, c.scale, c.power, x);
    }
    return c.cap_constant / x + c.cap_y;
}

void prepare_power(const AxisSettings& a, State axis_record, State state) {
    (void)axis_record;  // only the synchronous gain form writes its table there
    a.gain ? store(state, prepare_power_gain(a)) : store(state, prepare_power_plain(a));
}

Any load_power(ConstState s, ConstState axis, bool gain) {
    using bytes::load;
    const double power = load<double>(axis, ax::power);
    if (gain) {
        return PowerGain{get(s, 0), get(s, 1), get(s, 2), get(s, 3),
                         get(s, 4), get(s, 5), get(s, 6), power};
    }
    return PowerPlain{get(s, 0), get(s, 1), get(s, 2), get(s, 3), get(s, 4), power};
}

}  // namespace kelvane::engine::curves
