// The natural curve: an exponential approach to its limit past an offset.

#include <algorithm>
#include <cmath>

#include "engine/curves/parts.hpp"

namespace kelvane::engine::curves {
namespace {

// Turns an axis's offset, decay and limit into the curve's constants, writes them to consecutive
// state slots and reads them back for evaluate. Both forms give 1 up to the offset. Past it the
// plain form moves the sensitivity itself towards the limit, while the gain form does so with the
// slope of x times the sensitivity. The slot order in store must match the order load_natural
// reads.
NaturalPlain prepare_natural_plain(const AxisSettings& a) {
    return {.offset = a.params.offset,
            .rate = a.params.decay / std::fabs(a.params.limit - 1),
            .reach = a.params.limit - 1};
}

NaturalGain prepare_natural_gain(const AxisSettings& a) {
    const auto n = prepare_natural_plain(a);
    // The constant cancels reach / rate, the value of the exponential term at the offset, so the
    // gain form leaves 1 without a step. Offset 0, rate 0.2 and reach 0.5 give -2.5, and x = 5
    // then yields about 1.18.
    return {.offset = n.offset, .rate = n.rate, .reach = n.reach, .constant = -n.reach / n.rate};
}

void store(Bytes s, const NaturalPlain& c) {
    put(s, 0, c.offset);
    put(s, 1, c.rate);
    put(s, 2, c.reach);
}

void store(Bytes s, const NaturalGain& c) {
    put(s, 0, c.offset);
    put(s, 1, c.rate);
    put(s, 2, c.reach);
    put(s, 3, c.constant);
}

}  // namespace

double evaluate(const NaturalPlain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    const double d = c.offset - x;
    return (1 - (c.offset - std::exp(c.rate * d) * d) / x) * c.reach + 1;
}

double evaluate(const NaturalGain& c, double x) {
    if (c.offset >= x) {
        return 1;
    }
    const double d = c.offset - x;
    return ((std::exp(d * c.rate) / c.rate - d) * c.reach + c.constant) / x + 1;
}

void prepare_natural(const AxisSettings& a, State axis_record, State state) {
    (void)axis_record;  // only the synchronous gain form writes its table there
    a.gain ? store(state, prepare_natural_gain(a)) : store(state, prepare_natural_plain(a));
}

Any load_natural(ConstState s, ConstState /*axis*/, bool gain) {
    using bytes::load;
    if (gain) {
        return NaturalGain{get(s, 0), get(s, 1), get(s, 2), get(s, 3)};
    }
    return NaturalPlain{get(s, 0), get(s, 1), get(s, 2)};
}

}  // namespace kelvane::engine::curves
