/*
 * Picks the per-user data folder from environment variables and creates folders on request,
 * reporting failures as results. Choosing a path does not create it, so the two calls are separate
 * steps.
 */
#include "desktop/data_folder.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kelvane::desktop {
namespace {

// An empty value counts as unset: it names no folder.
const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> data_folder() {
    // The first variable set wins on any system, so LOCALAPPDATA goes before the XDG and HOME
    // fallbacks.
    if (const char* local = variable("LOCALAPPDATA")) {
        return std::filesystem::path(local) / "Kelvane";
    }
    if (const char* data_home = variable("XDG_DATA_HOME")) {
        return std::filesystem::path(data_home) / "Kelvane";
    }
    if (const char* home = variable("HOME")) {
        return std::filesystem::path(home) / ".local" / "share" / "Kelvane";
    }
    return failure("Недоступна папка профилей пользователя.");
}

Status create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // Creates missing parents too; an existing folder is no error, so repeated calls succeed.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return failure(error.message() + " (os error " + std::to_string(error.value()) + ")");
    }
    return {};
}

}  // namespace kelvane::desktop
