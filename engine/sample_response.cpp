/*
 * Feeds single-axis motions through one pipeline that lives for the whole call, and records each
 * input beside the length of the motion that comes back.
 */
#include <cmath>

#include "engine/pipeline.hpp"
#include "engine/sample_response.hpp"

namespace kelvane::engine {

std::vector<ResponseSample> sample_response(std::span<const std::uint8_t> profile,
                                            Direction direction, double max_speed,
                                            std::size_t count) {
    std::vector<ResponseSample> samples;
    samples.reserve(count);
    // A fresh, unsmoothed pipeline: samples never depend on earlier ones.
    Pipeline pipeline(profile, Smoothing::off);
    for (std::size_t i = 0; i < count; ++i) {
        // With count 5 and max_speed 100 the inputs are 0.000001, 25, 50, 75 and 100. A count of 1
        // takes only the first branch, so count - 1 is not used as a zero divisor.
        const double z =
            i == 0 ? 0.000001 : static_cast<double>(i) * max_speed / static_cast<double>(count - 1);
        const Motion in = direction == Direction::horizontal ? Motion{z, 0} : Motion{0, z};
        const Motion out = pipeline.modify_motion(in, 1, 1);
        samples.push_back({z, std::sqrt(out.x * out.x + out.y * out.y)});
    }
    return samples;
}

}  // namespace kelvane::engine
