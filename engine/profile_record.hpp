#pragma once

// Byte layout of the driver's profile and axis records. Offsets are from the
// start of the record they belong to; all fields are little-endian.

#include <cstddef>
#include <cstdint>

namespace kelvane::layout {

// Record sizes shared by every piece of code that indexes an image.
inline constexpr std::size_t header_size = 40;
inline constexpr std::size_t profile_size = 5184;
inline constexpr std::size_t device_size = 1456;
inline constexpr std::uint64_t image_limit = 67'108'864;

namespace axis {
inline constexpr std::size_t size = 2184;
inline constexpr std::size_t mode = 0;            // i32
inline constexpr std::size_t gain = 4;            // bool8, then 3 reserved
inline constexpr std::size_t offset = 8;          // f64
inline constexpr std::size_t output_offset = 16;  // f64
inline constexpr std::size_t acceleration = 24;   // f64
inline constexpr std::size_t decay = 32;          // f64
inline constexpr std::size_t gamma = 40;          // f64
inline constexpr std::size_t motivity = 48;       // f64
inline constexpr std::size_t exponent = 56;       // f64
inline constexpr std::size_t scale = 64;          // f64
inline constexpr std::size_t power = 72;          // f64
inline constexpr std::size_t limit = 80;          // f64
inline constexpr std::size_t sync = 88;           // f64
inline constexpr std::size_t smooth = 96;         // f64
inline constexpr std::size_t cap_in = 104;        // f64
inline constexpr std::size_t cap_out = 112;       // f64
inline constexpr std::size_t cap_mode = 120;      // i32
inline constexpr std::size_t data_size = 124;     // i32
inline constexpr std::size_t data = 128;          // 514 x f32
inline constexpr std::size_t data_capacity = 514;
}  // namespace axis

namespace profile {
inline constexpr std::size_t name = 0;  // 256 UTF-16 units
inline constexpr std::size_t name_units = 256;
inline constexpr std::size_t domain_weights = 512;  // f64 x, f64 y
inline constexpr std::size_t range_weights = 528;   // f64 x, f64 y
inline constexpr std::size_t x = 544;               // axis record
inline constexpr std::size_t y = 2728;              // axis record
inline constexpr std::size_t whole = 4912;          // bool8, then 7 reserved
inline constexpr std::size_t lp_norm = 4920;
inline constexpr std::size_t input_smooth = 4928;
inline constexpr std::size_t scale_smooth = 4936;
inline constexpr std::size_t output_smooth = 4944;
inline constexpr std::size_t output_dpi = 4952;
inline constexpr std::size_t yx_ratio = 4960;
inline constexpr std::size_t negative_x_ratio = 4968;
inline constexpr std::size_t negative_y_ratio = 4976;
inline constexpr std::size_t rotation = 4984;
inline constexpr std::size_t snap = 4992;
inline constexpr std::size_t min_speed = 5000;
inline constexpr std::size_t max_speed = 5008;
// Derived fields, rewritten whenever a profile is stored.
inline constexpr std::size_t rotate_on = 5016;
inline constexpr std::size_t angle_on = 5017;
inline constexpr std::size_t snap_on = 5018;
inline constexpr std::size_t clamp_on = 5019;
inline constexpr std::size_t blend_on = 5020;
inline constexpr std::size_t negative_x_on = 5021;
inline constexpr std::size_t negative_y_on = 5022;
inline constexpr std::size_t rotation_cos = 5024;
inline constexpr std::size_t rotation_sin = 5032;
inline constexpr std::size_t x_curve = 5040;  // curve state, 72 bytes
inline constexpr std::size_t y_curve = 5112;  // curve state, 72 bytes
inline constexpr std::size_t curve_state_size = 72;
}  // namespace profile

static_assert(profile::x + axis::size == profile::y);
static_assert(profile::y + axis::size == profile::whole);
static_assert(axis::data + axis::data_capacity * 4 == axis::size);
static_assert(profile::y_curve + profile::curve_state_size == profile_size);

}  // namespace kelvane::layout
