/*
 * Fills a zeroed byte array by storing values at layout offsets, so a field that is not stored
 * here reads as zero. default_profile writes the name and the profile's own settings and has
 * write_default_axis fill both axes. x_axis and y_axis return views into an existing profile, so
 * set and set_i32 through them change that profile, with offsets counted from the start of the
 * axis.
 */
#pragma once

// A profile record with every default of a fresh configuration, built field
// by field from the record layout rather than by the driver module, so that
// tests of the driver's own default image compare against something
// independent; and small helpers to change its fields.

#include <array>
#include <cstdint>
#include <span>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::test {

using ProfileBytes = std::array<std::uint8_t, layout::profile_size>;
using AxisBytes = std::array<std::uint8_t, layout::axis::size>;

// Touches only the fields it stores. The span must therefore be zeroed beforehand, as it is in
// both callers, for the result to be a complete default axis.
inline void write_default_axis(std::span<std::uint8_t> a) {
    namespace ax = layout::axis;
    using bytes::store;
    // The template argument fixes the stored type, so integer literals such as 0 and 1 below still
    // fill a whole double.
    store<std::int32_t>(a, ax::mode, 6);
    bytes::store_flag(a, ax::gain, true);
    store<double>(a, ax::offset, 0);
    store<double>(a, ax::output_offset, 0);
    store<double>(a, ax::acceleration, 0.005);
    store<double>(a, ax::decay, 0.1);
    store<double>(a, ax::gamma, 1);
    store<double>(a, ax::motivity, 1.5);
    store<double>(a, ax::exponent, 2);
    store<double>(a, ax::scale, 1);
    store<double>(a, ax::power, 0.05);
    store<double>(a, ax::limit, 1.5);
    store<double>(a, ax::sync, 5);
    store<double>(a, ax::smooth, 0.5);
    store<double>(a, ax::cap_in, 15);
    store<double>(a, ax::cap_out, 1.5);
    store<std::int32_t>(a, ax::cap_mode, 2);
    store<std::int32_t>(a, ax::data_size, 0);
}

inline AxisBytes default_axis() {
    AxisBytes a{};
    write_default_axis(a);
    return a;
}

inline ProfileBytes default_profile() {
    namespace pr = layout::profile;
    using bytes::store;
    ProfileBytes p{};
    const char16_t name[] = u"default";
    // Characters take two bytes each: "d" goes to name + 0 and the final "t" (k = 6) to name + 12.
    // The loop stops at the terminator, which the zeroed array already supplies.
    for (std::size_t k = 0; name[k] != 0; ++k) {
        store<std::uint16_t>(p, pr::name + 2 * k, name[k]);
    }
    store<double>(p, pr::domain_weights, 1);
    // The second weight of the pair lies one double, 8 bytes, after the first.
    store<double>(p, pr::domain_weights + 8, 1);
    store<double>(p, pr::range_weights, 1);
    store<double>(p, pr::range_weights + 8, 1);
    write_default_axis(std::span(p).subspan(pr::x, layout::axis::size));
    write_default_axis(std::span(p).subspan(pr::y, layout::axis::size));
    bytes::store_flag(p, pr::whole, true);
    store<double>(p, pr::lp_norm, 2);
    store<double>(p, pr::output_dpi, 1000);
    store<double>(p, pr::yx_ratio, 1);
    store<double>(p, pr::negative_x_ratio, 1);
    store<double>(p, pr::negative_y_ratio, 1);
    // The cosine of a zero angle is 1, so no rotation still needs a stored value.
    store<double>(p, pr::rotation_cos, 1);
    return p;
}

// The view is valid only while `p` lives; taking a non-const reference keeps temporaries out.
inline std::span<std::uint8_t> x_axis(ProfileBytes& p) {
    return std::span(p).subspan(layout::profile::x, layout::axis::size);
}

inline std::span<std::uint8_t> y_axis(ProfileBytes& p) {
    return std::span(p).subspan(layout::profile::y, layout::axis::size);
}

inline void set(std::span<std::uint8_t> record, std::size_t offset, double value) {
    bytes::store<double>(record, offset, value);
}

inline void set_i32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
    bytes::store<std::int32_t>(record, offset, value);
}

inline double get(std::span<const std::uint8_t> record, std::size_t offset) {
    return bytes::load<double>(record, offset);
}

}  // namespace kelvane::test
