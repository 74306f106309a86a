#pragma once

// An operating-system failure as the user sees it: the system's own message,
// then " (os error N)". Port implementations make these from the system's
// codes; portable code only passes them on and shows them.

#include <cstdint>
#include <string>

namespace kelvane {

struct OsError {
    std::uint32_t code = 0;
    std::string message;  // the system's text for the code, without trailing white space
};

// The failure for a system error code: an errno value on POSIX (a Windows
// layer would take GetLastError's). Defined by the platform's own file.
[[nodiscard]] OsError os_error(int code);

// The message followed by " (os error N)".
[[nodiscard]] std::string os_error_text(const OsError& error);

}  // namespace kelvane
