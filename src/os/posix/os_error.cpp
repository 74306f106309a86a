// The system's message for an errno value.

#include <string.h>

#include <cctype>

#include "os/os_error.hpp"

namespace kelvane {

OsError os_error(int code) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    std::string message = text != nullptr ? text : "";
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
        message.pop_back();
    }
    return {static_cast<std::uint32_t>(code), std::move(message)};
}

}  // namespace kelvane
