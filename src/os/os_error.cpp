/*
 * Formats a system failure, such as "Access denied (os error 5)".
 */
#include "os/os_error.hpp"

namespace kelvane {

std::string os_error_text(const OsError& error) {
    return error.message + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace kelvane
