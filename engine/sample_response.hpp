#pragma once

// The response of a profile (layout::profile_size bytes) sampled for plots.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvane::engine {

enum class Direction { horizontal, vertical };

struct ResponseSample {
    double input;   // counts per ms
    double output;  // length of the modified motion
};

// count samples from a fresh, unsmoothed pipeline: input 1e-6 first, then
// i * max_speed / (count - 1).
[[nodiscard]] std::vector<ResponseSample> sample_response(std::span<const std::uint8_t> profile,
                                                          Direction direction, double max_speed,
                                                          std::size_t count);

}  // namespace kelvane::engine
