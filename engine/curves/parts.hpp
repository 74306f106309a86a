#pragma once

// What the curve modes share inside the engine: the axis settings they are
// prepared from, the curve state's slots, the axis data and interpolation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/bytes.hpp"
#include "engine/curves/modes.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::engine::curves {

namespace ax = layout::axis;
using bytes::Bytes;
using bytes::ConstBytes;

inline constexpr double max_double = std::numeric_limits<double>::max();
inline constexpr double two_pi = 6.283185307179586;

// Most state fields are f64 in consecutive 8-byte slots.
inline void put(Bytes state, std::size_t slot, double value) {
    bytes::store<double>(state, slot * 8, value);
}
inline double get(ConstBytes state, std::size_t slot) {
    return bytes::load<double>(state, slot * 8);
}

inline float data_value(ConstBytes axis, std::size_t index) {
    return bytes::load<float>(axis, ax::data + index * sizeof(float));
}

// Clamped interpolation between a and b: stays between them for t in [0, 1]
// and continues in the segment's direction past b.
inline double interpolate(double a, double b, double t) {
    const double v = (b - a) * t + a;
    if ((t > 1) == (b > a)) {
        return std::max(v, b);
    }
    return std::min(v, b);
}

}  // namespace kelvane::engine::curves
