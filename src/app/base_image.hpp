#pragma once

// Edits start from model::base_image, which copies the live image whenever it
// already holds a profile. The callees only read their image, so that live
// image is handed to them where it is: one copy of up to 64 MiB less for
// every apply, device change and plot.

#include <optional>
#include <utility>

#include "driver/config_image.hpp"
#include "model/conversion.hpp"

namespace kelvane::app {

template <class Use>
auto on_base_image(const std::optional<driver::ConfigImage>& live, Use&& use) {
    if (live && driver::read_counts(*live).profile_count != 0) {
        return std::forward<Use>(use)(*live);
    }
    return std::forward<Use>(use)(model::base_image(live));
}

}  // namespace kelvane::app
