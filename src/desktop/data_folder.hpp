#pragma once

#include <filesystem>

#include "engine/result.hpp"

namespace kelvane::desktop {

// The program's per-user folder: `$LOCALAPPDATA/Kelvane` when that variable
// is set, else `$XDG_DATA_HOME/Kelvane`, else `$HOME/.local/share/Kelvane`.
[[nodiscard]] Result<std::filesystem::path> data_folder();

// Creates `folder` with any missing parents.
[[nodiscard]] Status create_folder(const std::filesystem::path& folder);

}  // namespace kelvane::desktop
