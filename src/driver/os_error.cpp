/*
 * Builds the shown text: "denied" with code 5 gives "denied (os error 5)".
 */
#include "driver/os_error.hpp"

namespace kelvane::driver {

std::string os_error_text(const OsError& error) {
    return error.message + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace kelvane::driver
