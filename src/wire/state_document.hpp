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
[[nodiscard]] std::vector<Preset> builtin_presets();

// Fails with the conversion's text when a profile or device cannot be shown.
[[nodiscard]] Result<StateDocument> build_state_document(
    const std::optional<driver::ConfigImage>& live, const std::optional<DriverStatus>& status,
    bool undo);

// The JSON of the same document, written straight into `out`: byte for byte
// what encoding build_state_document's result gives, without holding every
// profile as a record first. On failure `out` holds a partial text.
[[nodiscard]] kelvane::Status write_state_document(JsonWriter& out,
                                                   const std::optional<driver::ConfigImage>& live,
                                                   const std::optional<DriverStatus>& status,
                                                   bool undo);

}  // namespace kelvane::wire
