#pragma once

// The driver family's settings rules, and storing an edited profile.

#include <array>
#include <cstdint>
#include <span>

#include "engine/profile_record.hpp"
#include "engine/result.hpp"

namespace kelvane::engine {

// One axis of an edit; defaults are those of a fresh profile.
struct AxisEdit {
    std::int32_t mode = 6;
    bool gain = true;
    std::int32_t cap_mode = 2;
    std::int32_t data_size = 0;  // 2 per lookup point, 0 to 514
    double offset = 0;
    double output_offset = 0;
    double acceleration = 0.005;
    double decay = 0.1;
    double gamma = 1;
    double motivity = 1.5;
    double exponent = 2;
    double scale = 1;
    double power = 0.05;
    double limit = 1.5;
    double sync = 5;
    double smooth = 0.5;
    double cap_in = 15;
    double cap_out = 1.5;
    std::array<float, layout::axis::data_capacity> data{};  // (input, value) pairs
};

struct EditRecord {
    AxisEdit x;
    AxisEdit y;
    double sensitivity = 1;  // output DPI / 1000
    double ratio = 1;        // Y/X output ratio
    double rotation = 0;     // degrees
    double snap = 0;         // degrees
    bool whole = true;
};

// Writes the edit into the profile record and derives its fields, or returns
// the first failed rule's text and leaves the record untouched.
[[nodiscard]] Status edit_to_profile(std::span<std::uint8_t> profile, const EditRecord& edit);

}  // namespace kelvane::engine
