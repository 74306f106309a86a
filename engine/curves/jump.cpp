// The jump curve: a smoothed step from 1 to the output limit at the input limit.

#include <algorithm>
#include <cmath>

#include "engine/curves/parts.hpp"

namespace kelvane::engine::curves {
namespace {

JumpPlain prepare_jump_plain(const AxisSettings& a) {
    // The width of the smoothed step, in units of speed; below 1 the rate becomes 0, which
    // evaluate takes as a hard step. Smoothing 0.5 at input limit 20 gives width 10 and rate 0.63:
    // the step is about 4% done at speed 15, half at 20 and 96% at 25.
    const double width = a.params.smooth * a.params.cap_in;
    return {.step_x = a.params.cap_in,
            .step_y = a.params.cap_out - 1,
            .rate = width < 1 ? 0 : two_pi / width};
}

// The constant cancels the integral's value at speed 0, so the output starts from 0. With rate 0
// it is not finite, but evaluate does not use it then.
JumpGain prepare_jump_gain(const AxisSettings& a) {
    const auto j = prepare_jump_plain(a);
    return {.step_x = j.step_x,
            .step_y = j.step_y,
            .rate = j.rate,
            .constant = -(std::log(std::exp(a.params.cap_in * j.rate) + 1) / j.rate) * j.step_y};
}

void store(Bytes s, const JumpPlain& c) {
    put(s, 0, c.step_x);
    put(s, 1, c.step_y);
    put(s, 2, c.rate);
}

void store(Bytes s, const JumpGain& c) {
    put(s, 0, c.step_x);
    put(s, 1, c.step_y);
    put(s, 2, c.rate);
    put(s, 3, c.constant);
}

}  // namespace

double evaluate(const JumpPlain& c, double x) {
    if (c.rate != 0) {
        return c.step_y / (std::exp(c.rate * (c.step_x - x)) + 1) + 1;
    }
    return c.step_x > x ? 1 : c.step_y + 1;
}

double evaluate(const JumpGain& c, double x) {
    if (x <= 0) {
        return 1;
    }
    if (c.rate != 0) {
        // The integral of the smoothed step divided by the speed, so the step applies to the slope
        // of the output.
        return (c.step_y * (x + std::log(std::exp((c.step_x - x) * c.rate) + 1) / c.rate) +
                c.constant) /
                   x +
               1;
    }
    // With a step of 0.5 at speed 20, speed 40 gives 20 * 0.5 / 40 + 1 = 1.25.
    return c.step_x > x ? 1 : (x - c.step_x) * c.step_y / x + 1;
}

void prepare_jump(const AxisSettings& a, State axis_record, State state) {
    (void)axis_record;  // only the synchronous gain form writes its table there
    a.gain ? store(state, prepare_jump_gain(a)) : store(state, prepare_jump_plain(a));
}

Any load_jump(ConstState s, ConstState /*axis*/, bool gain) {
    using bytes::load;
    if (gain) {
        return JumpGain{get(s, 0), get(s, 1), get(s, 2), get(s, 3)};
    }
    return JumpPlain{get(s, 0), get(s, 1), get(s, 2)};
}

}  // namespace kelvane::engine::curves
