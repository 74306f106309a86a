#pragma once

// Curve modes, numbered as the driver numbers them in an axis record. A
// record may hold any other number; the driver treats it as `none`.

#include <cstdint>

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

}  // namespace kelvane::engine
