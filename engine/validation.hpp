#pragma once

// The driver family's settings rules, and storing an edited profile.

#include <array>
#include <cstdint>
#include <span>

#include "engine/edit_fields.hpp"
#include "engine/profile_record.hpp"
#include "engine/result.hpp"

namespace kelvane::engine {

// One axis of an edit. Its lookup table is kept as the record keeps it, a
// value count and a fixed array, so that the rules judge any count the way
// the driver would.
struct AxisEdit : AxisSettings {
    std::int32_t data_size = 0;                             // 2 per lookup point, 0 to 514
    std::array<float, layout::axis::data_capacity> data{};  // (input, value) pairs
};

struct EditRecord : ProfileSettings {
    AxisEdit x;
    AxisEdit y;
};

// Writes the edit into the profile record and derives its fields, or returns
// the first failed rule's text and leaves the record untouched.
[[nodiscard]] Status edit_to_profile(std::span<std::uint8_t> profile, const EditRecord& edit);

}  // namespace kelvane::engine
