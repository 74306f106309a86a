#pragma once

// The four operations that change the driver's configuration. Each builds a
// complete new image and hands it to commit_image; a failure leaves the
// state unchanged.

#include "app/app_state.hpp"
#include "engine/result.hpp"
#include "json/json.hpp"
#include "json/json_writer.hpp"

namespace kelvane::app {

// A curve edit for one profile (EditorArgs); also recorded as the last
// applied edit, whose failure only becomes the reply's warning.
[[nodiscard]] Result<wire::JsonText> apply(AppState& state, const wire::Json& args);

// Back to the configuration before the last change; one level, no redo.
[[nodiscard]] Result<wire::JsonText> undo(AppState& state, const wire::Json& args);

// The settings of one device entry (DeviceArgs).
[[nodiscard]] Result<wire::JsonText> device_apply(AppState& state, const wire::Json& args);

// The original-counts switch of the measured mouse's device settings (Raw).
[[nodiscard]] Result<wire::JsonText> raw_mode(AppState& state, const wire::Json& args);

}  // namespace kelvane::app
