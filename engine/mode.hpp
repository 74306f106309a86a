#pragma once

// Curve modes, numbered as the driver numbers them in an axis record. A
// record may hold any other number; the driver treats it as `none`.

#include <cstdint>
#include <utility>

namespace kelvane::engine {

enum class Mode : std::int32_t {
    classic = 0,
    jump = 1,
    natural = 2,
    synchronous = 3,
    power = 4,
    lookup = 5,
    none = 6,
};

// Whether the driver defines the mode's number.
[[nodiscard]] constexpr bool is_known(Mode mode) {
    const std::int32_t number = std::to_underlying(mode);
    return number >= std::to_underlying(Mode::classic) && number <= std::to_underlying(Mode::none);
}

}  // namespace kelvane::engine
