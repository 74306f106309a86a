/*
 * Names the fixed messages that validation reports when a settings rule fails. Each is a view of a
 * literal, so it can be held without copying until the chosen one is turned into a string.
 */
#pragma once

// The settings rules' texts. They are the driver family's own, so they stay
// in English; the page shows them after its own lead-in.

#include <string_view>

namespace kelvane::engine::texts {

// clang-format off
inline constexpr std::string_view too_few_points = "lookup mode requires at least 2 points";
// A point takes two floats, so 257 points fill 514 values; the rule fails from 515 on.
inline constexpr std::string_view too_many_points = "too many data points (max=257)";
// For modes other than lookup, where a negative size also ends here.
inline constexpr std::string_view data_size_too_large = "data size > max";
// Shared by the input offset and the output offset.
inline constexpr std::string_view negative_offset = "offset can not be negative";
inline constexpr std::string_view negative_cap_in = "cap (input) can not be negative";
inline constexpr std::string_view zero_cap_in = "cap (input) can not be 0";
inline constexpr std::string_view negative_cap_out = "cap (output) can not be negative";
inline constexpr std::string_view zero_cap_out = "cap (output) can not be 0";
// Shared by two rules: classic compares offset with cap_in, power compares output_offset with
// cap_out.
inline constexpr std::string_view cap_below_offset = "cap < offset";
inline constexpr std::string_view acceleration_not_positive = "acceleration must be positive";
inline constexpr std::string_view scale_not_positive = "scale must be positive";
inline constexpr std::string_view gamma_not_positive = "gamma must be positive";
inline constexpr std::string_view decay_not_positive = "decay rate must be positive";
inline constexpr std::string_view motivity_too_small = "motivity must be greater than 1";
inline constexpr std::string_view exponent_too_small = "exponent must be greater than 1";
// Belongs to the power field; the exponent field has the stricter rule above, greater than 1.
inline constexpr std::string_view power_not_positive = "exponent must be positive";
inline constexpr std::string_view limit_not_positive = "limit must be positive";
inline constexpr std::string_view sync_not_positive = "synchronous speed must be positive";
inline constexpr std::string_view smooth_out_of_range = "smooth must be between 0 and 1";
inline constexpr std::string_view empty_name = "profile name can not be empty";
inline constexpr std::string_view negative_speed_cap = "speed cap is negative";
// Not raised for a negative max_speed, which already has the text above.
inline constexpr std::string_view speed_caps_reversed = "max speed is less than min speed";
inline constexpr std::string_view snap_out_of_range = "snap angle must be between 0 and 45 degrees";
inline constexpr std::string_view zero_dpi = "output DPI is 0";
inline constexpr std::string_view zero_yx_ratio = "Y/X output DPI ratio is 0";
inline constexpr std::string_view domain_weights_not_positive = "domain weights must be positive";
// Covers negative_x_ratio and negative_y_ratio; output_dpi and yx_ratio have the two zero texts
// above.
inline constexpr std::string_view dpi_ratio_not_positive = "output DPI ratio must be positive";
inline constexpr std::string_view lp_norm_not_positive = "Lp norm must be positive (default=2)";
inline constexpr std::string_view negative_range_weights = "range weights must be positive";
// clang-format on

}  // namespace kelvane::engine::texts
