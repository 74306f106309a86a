#include "engine/pipeline.hpp"

namespace kelvane::engine {

Pipeline::Pipeline(std::span<const std::uint8_t>, Smoothing) : filter_(FilterSettings{}) {}

Motion Pipeline::modify_motion(Motion v, double, double) {
    return v;
}

}  // namespace kelvane::engine
