#pragma once

// An operating-system failure as the user sees it: the system's own message,
// then " (os error N)".

#include <string>

namespace kelvane::storage {

[[nodiscard]] std::string system_error_text(int code);

}  // namespace kelvane::storage
