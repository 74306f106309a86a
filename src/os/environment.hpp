#pragma once

// Environment variables that name folders, read in the system's own form:
// bytes on POSIX, UTF-16 on Windows (where a narrow read would lose every
// letter outside the user's code page).

#include <filesystem>
#include <optional>

namespace kelvane::os {

// The variable `name` (ASCII) as a path; nothing when it is unset or empty.
// Defined by the platform's own file.
[[nodiscard]] std::optional<std::filesystem::path> environment_path(const char* name);

// The user's folder for local application data, by the platform's
// convention: on Windows $LOCALAPPDATA alone; elsewhere $LOCALAPPDATA when
// set, then $XDG_DATA_HOME (absolute only), then $HOME/.local/share. An
// empty variable counts as unset: joining it would give a folder relative to
// wherever the program happened to start.
[[nodiscard]] std::optional<std::filesystem::path> local_app_data();

}  // namespace kelvane::os
