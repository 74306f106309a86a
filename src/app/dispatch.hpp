#pragma once

// The operation table: every page operation ends here, with the state lock
// already held by the caller.

#include <string_view>

#include "app/app_state.hpp"
#include "engine/result.hpp"
#include "wire/json.hpp"
#include "wire/json_writer.hpp"

namespace kelvane::app {

// Runs operation `op` (exact text) with its JSON arguments: the reply's data,
// or a failure text for the user.
[[nodiscard]] Result<wire::JsonText> dispatch(AppState& state, std::string_view op,
                                              const wire::Json& args);

}  // namespace kelvane::app
