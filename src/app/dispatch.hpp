#pragma once

// The operation table: every page operation ends here, with the state lock
// already held by the caller.

#include <optional>
#include <span>
#include <string_view>

#include "app/app_state.hpp"
#include "desktop/app_core.hpp"
#include "engine/result.hpp"
#include "json/json.hpp"
#include "json/json_writer.hpp"

namespace kelvane::app {

using Handler = Result<json::JsonText> (*)(AppState&, const json::Json&);

// One row of the operation table: everything about an operation.
struct Operation {
    std::string_view name;
    Handler handler;
    desktop::OperationKind kind;
};

// Every operation the page may call, in no particular order.
[[nodiscard]] std::span<const Operation> operations();

// The row of operation `op` (exact text), if there is one.
[[nodiscard]] const Operation* find_operation(std::string_view op);

// Runs operation `op` (exact text) with its JSON arguments: the reply's data,
// or a failure text for the user.
[[nodiscard]] Result<json::JsonText> dispatch(AppState& state, std::string_view op,
                                              const json::Json& args);

}  // namespace kelvane::app
