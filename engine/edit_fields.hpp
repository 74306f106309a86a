#pragma once

// The settings an edit stores into a profile record, each named once: its
// member, its name in the JSON forms, and where the driver's record keeps it.
// The member initialisers are the driver's defaults, so a value-initialised
// record is the default axis or profile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/bytes.hpp"
#include "engine/mode.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::engine {

// The fourteen numeric curve parameters of an axis.
struct Params {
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

    friend bool operator==(const Params&, const Params&) = default;
};

struct ParamField {
    std::string_view name;
    double Params::*member;
    std::size_t offset;  // in the axis record, f64
};

// In the order the profile file writes them.
// clang-format off
inline constexpr std::array<ParamField, 14> param_fields = {{
    {"offset",        &Params::offset,        layout::axis::offset},
    {"output_offset", &Params::output_offset, layout::axis::output_offset},
    {"acceleration",  &Params::acceleration,  layout::axis::acceleration},
    {"decay",         &Params::decay,         layout::axis::decay},
    {"gamma",         &Params::gamma,         layout::axis::gamma},
    {"motivity",      &Params::motivity,      layout::axis::motivity},
    {"exponent",      &Params::exponent,      layout::axis::exponent},
    {"scale",         &Params::scale,         layout::axis::scale},
    {"power",         &Params::power,         layout::axis::power},
    {"limit",         &Params::limit,         layout::axis::limit},
    {"sync",          &Params::sync,          layout::axis::sync},
    {"smooth",        &Params::smooth,        layout::axis::smooth},
    {"cap_in",        &Params::cap_in,        layout::axis::cap_in},
    {"cap_out",       &Params::cap_out,       layout::axis::cap_out},
}};
// clang-format on

// An axis's settings apart from its lookup table. The mode is stored as
// given: a record or a page may carry a number the driver does not define.
struct AxisSettings {
    Mode mode = Mode::none;
    bool gain = true;
    CapMode cap_mode = CapMode::output;
    Params params;

    friend bool operator==(const AxisSettings&, const AxisSettings&) = default;
};

void store_axis_settings(bytes::Bytes axis, const AxisSettings& settings);
[[nodiscard]] AxisSettings load_axis_settings(bytes::ConstBytes axis);

// A profile's own settings, outside its two axes.
struct ProfileSettings {
    double sensitivity = 1;  // output DPI / 1000
    double ratio = 1;        // Y/X output ratio
    double rotation = 0;     // degrees
    double snap = 0;         // degrees
    bool whole = true;

    friend bool operator==(const ProfileSettings&, const ProfileSettings&) = default;
};

struct ProfileNumberField {
    std::string_view name;
    double ProfileSettings::*member;
    std::size_t offset;  // in the profile record, f64
    double scale;        // record value per edit value
};

// In the order the profile file writes them; `whole` follows them.
// clang-format off
inline constexpr std::array<ProfileNumberField, 4> profile_number_fields = {{
    {"sensitivity", &ProfileSettings::sensitivity, layout::profile::output_dpi, 1000},
    {"ratio",       &ProfileSettings::ratio,       layout::profile::yx_ratio,   1},
    {"rotation",    &ProfileSettings::rotation,    layout::profile::rotation,   1},
    {"snap",        &ProfileSettings::snap,        layout::profile::snap,       1},
}};
// clang-format on
inline constexpr std::string_view whole_name = "whole";

// The field's value as the record holds it.
[[nodiscard]] constexpr double record_value(const ProfileNumberField& field,
                                            const ProfileSettings& settings) {
    const double value = settings.*field.member;
    return field.scale == 1 ? value : value * field.scale;
}

void store_profile_settings(bytes::Bytes profile, const ProfileSettings& settings);
[[nodiscard]] ProfileSettings load_profile_settings(bytes::ConstBytes profile);

}  // namespace kelvane::engine
