/*
 * Reads and changes the process's environment through the C library; an empty optional means an
 * unset variable, as distinct from one holding empty text.
 */
#include <cstdlib>

#include "support/temp_folder.hpp"

namespace kelvane::test {

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace kelvane::test
