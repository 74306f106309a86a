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

// Which limits bound a classic or power curve, numbered as the driver numbers
// them in an axis record. A record may hold any other number, which the
// editor refuses.
enum class CapMode : std::int32_t {
    both = 0,
    input = 1,
    output = 2,
};

// Whether the driver defines the cap mode's number.
[[nodiscard]] constexpr bool is_known(CapMode cap_mode) {
    const std::int32_t number = std::to_underlying(cap_mode);
    return number >= std::to_underlying(CapMode::both) &&
           number <= std::to_underlying(CapMode::output);
}

}  // namespace kelvane::engine
