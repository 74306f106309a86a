#pragma once

// The state document: the page's whole view of the driver, built from the
// configuration last read (or the default one when there is none).

#include <optional>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "wire/documents.hpp"

namespace kelvane::wire {

// The three built-in presets, each the default edit with a few changes.
[[nodiscard]] std::vector<model::Preset> builtin_presets();

// The page's whole view of the driver, as JSON written straight into `out`:
// whether a driver profile is active, the devices (the default entry first),
// the built-in presets, the driver's profiles, the status and whether undo
// is possible. Fails with the conversion's text when a profile or device
// cannot be shown; `out` then holds a partial text.
[[nodiscard]] kelvane::Status write_state_document(json::JsonWriter& out,
                                                   const std::optional<driver::ConfigImage>& live,
                                                   const std::optional<DriverStatus>& status,
                                                   bool undo);

}  // namespace kelvane::wire
