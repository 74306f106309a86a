#include "engine/validation.hpp"

namespace kelvane::engine {

Status edit_to_profile(std::span<std::uint8_t>, const EditRecord&) {
    return {};
}

}  // namespace kelvane::engine
