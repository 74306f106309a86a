#pragma once

// The four operations that change the driver's configuration. Each builds a
// complete new image and hands it to commit_image; a failure leaves the
// state unchanged.

#include "app/app_state.hpp"
#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::app {

// A curve edit for one profile; also recorded as the last applied edit,
// whose failure only becomes the reply's warning.
[[nodiscard]] Result<json::JsonText> apply(AppState& state, const wire::EditorArgs& args);

// Back to the configuration before the last change; one level, no redo.
[[nodiscard]] Result<json::JsonText> undo(AppState& state);

// The settings of one device entry.
[[nodiscard]] Result<json::JsonText> device_apply(AppState& state, const wire::DeviceArgs& args);

// The original-counts switch of the measured mouse's device settings.
[[nodiscard]] Result<json::JsonText> raw_mode(AppState& state, const wire::RawModeArgs& args);

}  // namespace kelvane::app
