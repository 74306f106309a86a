#pragma once

// Between the driver's configuration image and the editor model: profiles
// and device entries read out, device settings written in with their checks,
// and the images that edits are applied to. Every operation works on a copy
// and returns a new image, a record or a failure text. The images have
// passed the frame check (or were built from defaults).

#include <cstdint>
#include <optional>

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "model/editor.hpp"

namespace kelvane::model {

using driver::ConfigImage;

// The image, holding at least one profile: an image without profiles gets
// the default profile right after its header.
[[nodiscard]] ConfigImage with_profile(const ConfigImage& image);

// The image edits are applied to: with_profile of the driver's last image,
// or a fresh default image when there is none.
[[nodiscard]] ConfigImage base_image(const std::optional<ConfigImage>& live);

// Profile `slot` as its name and edit.
[[nodiscard]] Result<Preset> profile_to_preset(const ConfigImage& image, std::uint64_t slot);

// Entry -1 (the default settings) or device record `index`.
[[nodiscard]] Result<DeviceEntry> device_entry(const ConfigImage& image, std::int64_t index);

// The device settings written into entry `index`, after their checks.
[[nodiscard]] Result<ConfigImage> set_device(const ConfigImage& image, std::int64_t index,
                                             const Device& device);

// Only the `original` switch of entry `index` changed.
[[nodiscard]] Result<ConfigImage> set_original(const ConfigImage& image, std::int64_t index,
                                               bool enabled);

// `slot` names a profile of base_image(live).
[[nodiscard]] kelvane::Status check_slot(const std::optional<ConfigImage>& live,
                                         std::uint64_t slot);

}  // namespace kelvane::model
