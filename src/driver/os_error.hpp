#pragma once

// An operating-system failure as the user sees it: the system's own message,
// then " (os error N)".

#include <cstdint>
#include <string>

namespace kelvane::driver {

struct OsError {
    std::uint32_t code = 0;
    std::string message;  // the system's text for the code, without trailing white space
};

[[nodiscard]] std::string os_error_text(const OsError& error);

}  // namespace kelvane::driver
