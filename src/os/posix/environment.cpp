/*
 * Looks up folders in the POSIX environment, with local_app_data trying its variables in order of
 * preference through environment_path.
 */
#include "os/environment.hpp"

#include <cstdlib>

namespace kelvane::os {

std::optional<std::filesystem::path> environment_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    // The path copies the characters, so it does not depend on getenv's storage afterwards.
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> local_app_data() {
    if (auto local = environment_path("LOCALAPPDATA")) {
        return local;
    }
    // A relative XDG_DATA_HOME is invalid by its convention and ignored.
    if (auto xdg = environment_path("XDG_DATA_HOME"); xdg && xdg->is_absolute()) {
        return xdg;
    }
    // Last resort; without HOME the caller gets nothing.
    if (auto home = environment_path("HOME")) {
        return *home / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace kelvane::os
