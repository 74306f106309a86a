/*
 * Copies axis and profile settings between their structs and the record, driven by the field
 * tables, so a number added to a table is both stored and loaded. Storing touches neither the
 * lookup data nor the derived fields; derive_profile has to refresh the latter.
 */
#include "engine/edit_fields.hpp"

#include <utility>

namespace kelvane::engine {

namespace ax = layout::axis;

void store_axis_settings(bytes::Bytes axis, const AxisSettings& settings) {
    bytes::store<std::int32_t>(axis, ax::mode, std::to_underlying(settings.mode));
    bytes::store_flag(axis, ax::gain, settings.gain);
    bytes::store<std::int32_t>(axis, ax::cap_mode, std::to_underlying(settings.cap_mode));
    for (const ParamField& field : param_fields) {
        bytes::store<double>(axis, field.offset, settings.params.*field.member);
    }
}

AxisSettings load_axis_settings(bytes::ConstBytes axis) {
    AxisSettings settings;
    // The enum's fixed underlying type lets an undefined number survive the cast, so loading and
    // storing keep it unchanged.
    settings.mode = static_cast<Mode>(bytes::load<std::int32_t>(axis, ax::mode));
    settings.gain = bytes::load_flag(axis, ax::gain);
    settings.cap_mode = static_cast<CapMode>(bytes::load<std::int32_t>(axis, ax::cap_mode));
    for (const ParamField& field : param_fields) {
        settings.params.*field.member = bytes::load<double>(axis, field.offset);
    }
    return settings;
}

void store_profile_settings(bytes::Bytes profile, const ProfileSettings& settings) {
    for (const ProfileNumberField& field : profile_number_fields) {
        // record_value applies the field's scale: a sensitivity of 1.6 is stored as 1600.
        bytes::store<double>(profile, field.offset, record_value(field, settings));
    }
    bytes::store_flag(profile, layout::profile::whole, settings.whole);
}

ProfileSettings load_profile_settings(bytes::ConstBytes profile) {
    ProfileSettings settings;
    for (const ProfileNumberField& field : profile_number_fields) {
        const double value = bytes::load<double>(profile, field.offset);
        // Reverses record_value, so 1600 loads as 1.6.
        settings.*field.member = field.scale == 1 ? value : value / field.scale;
    }
    settings.whole = bytes::load_flag(profile, layout::profile::whole);
    return settings;
}

}  // namespace kelvane::engine
