#pragma once

// The driver's configuration image: a 40-byte header, then the profile
// records, then the device records, all little-endian. The image is exchanged
// with the driver byte for byte, so every writer here touches only the bytes
// it owns and carries everything else over unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/result.hpp"

namespace kelvane::driver {

using ConfigImage = std::vector<std::uint8_t>;

// Room for an image of `size` bytes that is about to be written front to
// back: an image may be tens of megabytes, and the room is asked for in the
// form that is quickest to fill.
void reserve_image(ConfigImage& image, std::size_t size);

struct RecordSizes {
    std::size_t header;
    std::size_t profile;
    std::size_t device;
};

[[nodiscard]] RecordSizes record_sizes();

// Offsets of the header, the device record and the device settings block.
namespace image_layout {
inline constexpr std::size_t default_config = 0;  // DeviceConfig, 32 bytes
inline constexpr std::size_t profile_count = 32;  // u32
inline constexpr std::size_t device_count = 36;   // u32

namespace config {
inline constexpr std::size_t size = 32;
inline constexpr std::size_t disabled = 0;     // bool8
inline constexpr std::size_t original = 1;     // bool8
inline constexpr std::size_t lock_time = 2;    // bool8, then 1 reserved
inline constexpr std::size_t dpi = 4;          // i32
inline constexpr std::size_t polling = 8;      // i32, then 4 reserved
inline constexpr std::size_t limit_low = 16;   // f64, the driver's own
inline constexpr std::size_t limit_high = 24;  // f64, the driver's own
}  // namespace config

namespace device {
inline constexpr std::size_t name = 0;  // 256 UTF-16 units
inline constexpr std::size_t name_units = 256;
inline constexpr std::size_t profile = 512;  // 256 UTF-16 units
inline constexpr std::size_t profile_units = 256;
inline constexpr std::size_t id = 1024;  // 200 UTF-16 units
inline constexpr std::size_t id_units = 200;
inline constexpr std::size_t config = 1424;  // DeviceConfig
}  // namespace device
}  // namespace image_layout

// Frame check: the size the header promises, or why the bytes cannot be an
// image ("too short" or "too large").
[[nodiscard]] Result<std::size_t> check_frame(bytes::ConstBytes image);

// The same, and the promised size must equal the length of the bytes.
[[nodiscard]] Result<std::size_t> check_frame_exact(bytes::ConstBytes image);

struct RecordCounts {
    std::uint32_t profile_count;
    std::uint32_t device_count;
};

// The record operations below take a validated image (one that passed the
// frame check) and indices the caller has verified.

[[nodiscard]] RecordCounts read_counts(bytes::ConstBytes image);

// Sets profile_count to 1; device_count stays.
void set_single_profile(bytes::Bytes image);

// The default profile record ("default", every table default), written over
// a record of exactly 5184 bytes.
void write_default_profile(bytes::Bytes record);

// A fresh image: default device settings, one default profile, no devices.
[[nodiscard]] ConfigImage default_image();

// Profile record k, 5184 bytes, read or replaced in place.
[[nodiscard]] bytes::Bytes profile_record(bytes::Bytes image, std::size_t k);
[[nodiscard]] bytes::ConstBytes profile_record(bytes::ConstBytes image, std::size_t k);

// Device record k, 1456 bytes.
[[nodiscard]] bytes::Bytes device_record(bytes::Bytes image, std::size_t k);
[[nodiscard]] bytes::ConstBytes device_record(bytes::ConstBytes image, std::size_t k);

// The five settings of a DeviceConfig block that the editor shows.
struct Device {
    bool disabled = false;
    bool original = false;
    bool lock_time = false;
    std::int32_t dpi = 0;
    std::int32_t polling = 0;

    friend bool operator==(const Device&, const Device&) = default;
};

// Each setting once: its name in the JSON forms and its place in the block,
// in the order the page's argument lists them.
struct DeviceFlagField {
    std::string_view name;
    bool Device::*member;
    std::size_t offset;  // bool8
};

struct DeviceNumberField {
    std::string_view name;
    std::int32_t Device::*member;
    std::size_t offset;  // i32
};

// clang-format off
inline constexpr std::array<DeviceFlagField, 3> device_flag_fields = {{
    {"disabled",  &Device::disabled,  image_layout::config::disabled},
    {"original",  &Device::original,  image_layout::config::original},
    {"lock_time", &Device::lock_time, image_layout::config::lock_time},
}};
inline constexpr std::array<DeviceNumberField, 2> device_number_fields = {{
    {"dpi",     &Device::dpi,     image_layout::config::dpi},
    {"polling", &Device::polling, image_layout::config::polling},
}};
// clang-format on

// Settings of one device entry; name and id stay empty for the defaults.
struct DeviceSettings {
    Device config;
    std::u16string name;
    std::u16string id;
};

// index -1 names the header's default_config, k >= 0 device record k.
[[nodiscard]] DeviceSettings read_device(bytes::ConstBytes image, std::int64_t index);

// Writes bytes 0 to 11 of the chosen DeviceConfig; reserved bytes and the
// driver's limits stay as they were.
void write_device(bytes::Bytes image, std::int64_t index, const Device& device);

// Sets only the original byte of the chosen DeviceConfig.
void write_original(bytes::Bytes image, std::int64_t index, bool original);

// How the driver treats a mouse with a given hardware identifier.
struct DeviceMatch {
    double rotation = 0;
    double yx_ratio = 0;
    double negative_x_ratio = 0;
    double negative_y_ratio = 0;
    bool disabled = false;
    bool original = false;
    bool suitable = false;  // the profile keeps the direction of motion recoverable
    std::uint32_t profile_index = 0;
    std::int64_t device_index = -1;  // -1: the default device settings
};

// The profile the driver applies to device record `index` (the one its
// record names, else the first); 0 for the default settings (-1).
[[nodiscard]] std::uint32_t device_profile(bytes::ConstBytes image, std::int64_t index);

[[nodiscard]] DeviceMatch find_device(bytes::ConstBytes image, std::u16string_view id);

// Fixed UTF-16LE text fields: the text ends at the first zero unit, or fills
// the whole array when there is none.
[[nodiscard]] std::u16string read_text(bytes::ConstBytes field, std::size_t units);

// Writes at most `units` units of text and zero-fills the rest of the array.
void write_text(bytes::Bytes field, std::size_t units, std::u16string_view text);

}  // namespace kelvane::driver
