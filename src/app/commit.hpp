#pragma once

// The one way a new configuration reaches the driver: under the driver's
// write lock, only while the driver still holds what `live` describes,
// verified by reading it back, keeping the replaced image for undo.

#include "app/app_state.hpp"
#include "driver/config_image.hpp"
#include "engine/result.hpp"

namespace kelvane::app {

// On success `undo` holds the previous `live`, `live` the new image (which
// the driver was read back to hold), `source` is dropped and the calibration
// series reset. On failure the state is unchanged.
[[nodiscard]] kelvane::Status commit_image(AppState& state, driver::ConfigImage new_image);

}  // namespace kelvane::app
