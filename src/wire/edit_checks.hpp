#pragma once

// Writing an edit into one profile of an image, with every check the program
// applies on the way. apply, the plots and save all go through here, so an
// edit that can be plotted can also be applied and saved.

#include <cstdint>

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "wire/records.hpp"

namespace kelvane::wire {

// A new image whose profile `slot` holds the edit, with its derived fields
// recomputed, or the first failed check's text. The input stays untouched.
[[nodiscard]] Result<driver::ConfigImage> apply_edit(const driver::ConfigImage& image,
                                                     std::uint64_t slot, const Edit& edit);

}  // namespace kelvane::wire
