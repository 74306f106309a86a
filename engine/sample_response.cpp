#include "engine/pipeline.hpp"

namespace kelvane::engine {

std::vector<ResponseSample> sample_response(std::span<const std::uint8_t>, Direction, double,
                                            std::size_t) {
    return {};
}

}  // namespace kelvane::engine
