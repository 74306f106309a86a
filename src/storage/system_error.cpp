#include "storage/system_error.hpp"

#include <string.h>

namespace kelvane::storage {

std::string system_error_text(int code) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace kelvane::storage
