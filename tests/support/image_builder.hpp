#pragma once

// Configuration images for tests and benchmarks, described as data: the
// profiles with their names and edits, the devices with their names,
// identifiers, profile names and settings. Records start from the defaults
// of a fresh configuration.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "driver/config_image.hpp"

namespace kelvane::test {

// Changes a profile record (5184 bytes) after its name is written.
using ProfileEdit = std::function<void(std::span<std::uint8_t> profile)>;

// Edits that store one field of the profile record.
[[nodiscard]] ProfileEdit set_f64(std::size_t offset, double value);
[[nodiscard]] ProfileEdit set_flag(std::size_t offset, bool value);

struct ProfileSpec {
    std::u16string name = u"default";
    ProfileEdit edit = {};
};

struct DeviceSpec {
    std::u16string name = {};
    std::u16string id = {};
    std::u16string profile = {};  // empty: the driver's first profile
    driver::Device config = {};
};

struct ImageSpec {
    std::vector<ProfileSpec> profiles = {};
    std::vector<DeviceSpec> devices = {};
    driver::Device defaults = {};  // the header's settings for other mice
};

[[nodiscard]] driver::ConfigImage build_image(const ImageSpec& spec);

// `profiles` profiles named "profile 0", "profile 1", ... and `devices` mice
// named "mouse 0", ... with identifiers "HID\VID_0000&PID_0000\0", ...,
// mouse k using profile k % profiles. Built in one pass, for benchmarks.
[[nodiscard]] driver::ConfigImage generated_image(std::size_t profiles, std::size_t devices);

// The largest generated image of at most `bytes` bytes (at least one profile),
// with one device for every four profiles.
[[nodiscard]] driver::ConfigImage image_of_size(std::size_t bytes);

// Writes `text` into a UTF-16 field of `units` units, zero-filling the rest.
void put_text(std::span<std::uint8_t> field, std::size_t units, std::u16string_view text);

}  // namespace kelvane::test
