#pragma once

// Reading the driver for the page: init and refresh, and the state document
// of the current state.

#include "app/app_state.hpp"
#include "engine/result.hpp"
#include "wire/json_writer.hpp"

namespace kelvane::app {

// Reads the driver anew. Driver problems do not fail it; they are reported
// through `status`. The result is the new state document.
[[nodiscard]] Result<wire::JsonText> refresh(AppState& state);

[[nodiscard]] Result<wire::StateDocument> state_document(const AppState& state);

}  // namespace kelvane::app
