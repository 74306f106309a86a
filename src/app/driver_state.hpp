#pragma once

// Reading the driver for the page: init and refresh, and the state document
// of the current state.

#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "engine/result.hpp"
#include "json/json_writer.hpp"

namespace kelvane::app {

// Reads the driver anew. Driver problems do not fail it; they are reported
// through `status`. The result is the new state document.
[[nodiscard]] Result<json::JsonText> refresh(AppState& state);

// The JSON of the state document of the current state.
[[nodiscard]] Result<json::JsonText> encoded_state(const AppState& state);

// The JSON of an apply's reply: the state document and the warning.
[[nodiscard]] Result<json::JsonText> encoded_apply_reply(const AppState& state,
                                                         const std::optional<std::string>& warning);

}  // namespace kelvane::app
