#include "engine/pipeline.hpp"

namespace kelvane::engine {

void derive_profile(std::span<std::uint8_t>) {}

}  // namespace kelvane::engine
