#pragma once

// Writing an edit into one profile of an image, with every check the program
// applies on the way. apply, the plots and save all go through here, so an
// edit that can be plotted can also be applied and saved.

#include <cstdint>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "model/editor.hpp"

namespace kelvane::model {

// One profile record: layout::profile_size bytes.
using ProfileBytes = std::vector<std::uint8_t>;

// The record profile `slot` of the image holds once the edit is written into
// it (with_profile's slot 0 when the image has no profile), its derived fields
// recomputed, or the first failed check's text. The plots need only this
// record, not a copy of an image of up to 64 MiB.
[[nodiscard]] Result<ProfileBytes> edit_profile(const driver::ConfigImage& image,
                                                std::uint64_t slot, const Edit& edit);

// A new image whose profile `slot` holds the edit, with its derived fields
// recomputed, or the first failed check's text. The input stays untouched.
[[nodiscard]] Result<driver::ConfigImage> apply_edit(const driver::ConfigImage& image,
                                                     std::uint64_t slot, const Edit& edit);

}  // namespace kelvane::model
