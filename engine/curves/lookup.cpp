// The lookup-table curve: interpolation between up to 257 points.

#include <cstdint>

#include "engine/curves/parts.hpp"

namespace kelvane::engine::curves {
namespace {

void store_lookup(Bytes s, const AxisSettings& a) {
    // The data holds two floats for each point, so 514 values make 257 points.
    bytes::store<std::int32_t>(s, 0, a.data_size / 2);
    bytes::store_flag(s, 4, a.gain);
}

// Below the first point the multiplier is constant. In the gain form the values are output speeds,
// so the first is divided by its own speed.
double lookup_first_point(const Lookup& c) {
    const double y0 = c.data[1];
    return c.gain ? y0 / c.data[0] : y0;
}

}  // namespace

double evaluate(const Lookup& c, double x) {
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
    // The search needs points in ascending order of speed. It leaves out the last point, so lo
    // ends at n - 1 at most and a faster speed uses the last segment: for points at 0, 10 and 20,
    // speed 30 gives t = 2.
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

void prepare_lookup(const AxisSettings& a, State axis_record, State state) {
    (void)axis_record;  // only the synchronous gain form writes its table there
    store_lookup(state, a);
}

Any load_lookup(ConstState s, ConstState axis, bool gain) {
    using bytes::load;
    (void)gain;  // the state records the form
    Lookup c{.point_count = load<std::int32_t>(s, 0), .gain = bytes::load_flag(s, 4), .data = {}};
    // Copies the whole data area, whatever the point count, so evaluation needs no access to the
    // record.
    for (std::size_t k = 0; k < c.data.size(); ++k) {
        c.data[k] = data_value(axis, k);
    }
    return c;
}

}  // namespace kelvane::engine::curves
