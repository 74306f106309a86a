#pragma once

// The application core behind the call bridge: the one application state and
// the table of mice seen since raw input was last switched.

#include <memory>

#include "desktop/app_core.hpp"

namespace kelvane::app {

[[nodiscard]] std::unique_ptr<desktop::AppCore> make_core();

}  // namespace kelvane::app
