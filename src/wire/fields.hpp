#pragma once

// The members of the JSON forms of an axis, an edit and a device's settings,
// built from the engine's and the driver's field tables. The tables' order is the profile file's;
// the compact form writes names in ascending byte order; the decoder takes an axis's own members
// before its parameters, which is the order a missing member is reported in.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "driver/config_image.hpp"
#include "engine/edit_fields.hpp"

namespace kelvane::wire::fields {

enum class AxisPart { mode, gain, cap_mode, param, points };
enum class EditPart { x, y, number, whole };
enum class DevicePart { flag, number };

template <class Part>
struct Key {
    std::string_view name;
    Part part{};
    std::size_t index = 0;  // into the field table the part names
};

inline constexpr std::size_t axis_key_count = 4 + engine::param_fields.size();
inline constexpr std::size_t edit_key_count = 3 + engine::profile_number_fields.size();

inline constexpr std::array<Key<AxisPart>, axis_key_count> axis_keys = [] {
    std::array<Key<AxisPart>, axis_key_count> keys{};
    keys[0] = {"mode", AxisPart::mode};
    keys[1] = {"gain", AxisPart::gain};
    keys[2] = {"cap_mode", AxisPart::cap_mode};
    for (std::size_t i = 0; i < engine::param_fields.size(); ++i) {
        keys[3 + i] = {engine::param_fields[i].name, AxisPart::param, i};
    }
    keys.back() = {"points", AxisPart::points};
    return keys;
}();

inline constexpr std::array<Key<EditPart>, edit_key_count> edit_keys = [] {
    std::array<Key<EditPart>, edit_key_count> keys{};
    keys[0] = {"x", EditPart::x};
    keys[1] = {"y", EditPart::y};
    for (std::size_t i = 0; i < engine::profile_number_fields.size(); ++i) {
        keys[2 + i] = {engine::profile_number_fields[i].name, EditPart::number, i};
    }
    keys.back() = {engine::whole_name, EditPart::whole};
    return keys;
}();

inline constexpr std::size_t device_key_count =
    driver::device_flag_fields.size() + driver::device_number_fields.size();

inline constexpr std::array<Key<DevicePart>, device_key_count> device_keys = [] {
    std::array<Key<DevicePart>, device_key_count> keys{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < driver::device_flag_fields.size(); ++i) {
        keys[next++] = {driver::device_flag_fields[i].name, DevicePart::flag, i};
    }
    for (std::size_t i = 0; i < driver::device_number_fields.size(); ++i) {
        keys[next++] = {driver::device_number_fields[i].name, DevicePart::number, i};
    }
    return keys;
}();

template <class Part, std::size_t N>
constexpr std::array<Key<Part>, N> by_name(std::array<Key<Part>, N> keys) {
    std::ranges::sort(keys, {}, &Key<Part>::name);
    return keys;
}

// Strictly ascending: the order the compact form needs, and no name twice.
template <class Part, std::size_t N>
constexpr bool strictly_ascending(const std::array<Key<Part>, N>& keys) {
    return std::ranges::adjacent_find(keys, std::ranges::greater_equal{}, &Key<Part>::name) ==
           keys.end();
}

inline constexpr auto compact_axis_keys = by_name(axis_keys);
inline constexpr auto compact_edit_keys = by_name(edit_keys);
static_assert(strictly_ascending(compact_axis_keys));
inline constexpr auto compact_device_keys = by_name(device_keys);
static_assert(strictly_ascending(compact_edit_keys));
static_assert(strictly_ascending(compact_device_keys));

inline constexpr std::array<Key<AxisPart>, axis_key_count> decode_axis_keys = [] {
    std::array<Key<AxisPart>, axis_key_count> keys{};
    std::size_t next = 0;
    for (const bool params : {false, true}) {
        for (const auto& key : axis_keys) {
            if ((key.part == AxisPart::param) == params) {
                keys[next++] = key;
            }
        }
    }
    return keys;
}();

template <class Part, std::size_t N>
constexpr std::array<std::string_view, N> names_of(const std::array<Key<Part>, N>& keys) {
    std::array<std::string_view, N> names{};
    std::ranges::transform(keys, names.begin(), &Key<Part>::name);
    return names;
}

}  // namespace kelvane::wire::fields
