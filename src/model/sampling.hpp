#pragma once

// The curve sampler: what the driver would do with a profile, at 161 input
// speeds from 1e-6 up to `range`, computed with the driver family's own
// pipeline. Plots use it, and so does the guard on every edit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "engine/sample_response.hpp"

namespace kelvane::model {

inline constexpr std::size_t sample_count = 161;

// 161 pairs (input speed, output speed) in grid order for profile `slot`,
// horizontal or vertical motion; range from 1 to 1000 counts per ms.
[[nodiscard]] Result<std::vector<engine::ResponseSample>> sample_profile(
    const driver::ConfigImage& image, std::uint64_t slot, bool vertical, double range);

// The same for one profile record (layout::profile_size bytes).
[[nodiscard]] Result<std::vector<engine::ResponseSample>> sample_record(bytes::ConstBytes record,
                                                                        bool vertical,
                                                                        double range);

}  // namespace kelvane::model
