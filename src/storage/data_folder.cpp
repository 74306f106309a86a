#include "storage/data_folder.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "storage/texts.hpp"

namespace kelvane::storage {
namespace {

// An empty variable counts as unset: joining it would give a folder relative
// to wherever the program happened to start.
std::optional<std::filesystem::path> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

}  // namespace

Result<std::filesystem::path> data_folder() {
    if (auto local = variable("LOCALAPPDATA")) {
        return *local / "Kelvane";
    }
    // A relative XDG_DATA_HOME is invalid by its convention and ignored.
    if (auto xdg = variable("XDG_DATA_HOME"); xdg && xdg->is_absolute()) {
        return *xdg / "Kelvane";
    }
    if (auto home = variable("HOME")) {
        return *home / ".local" / "share" / "Kelvane";
    }
    return failure(std::string(texts::unavailable));
}

}  // namespace kelvane::storage
