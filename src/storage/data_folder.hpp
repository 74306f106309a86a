#pragma once

// The per-user folder that holds the profiles and the last-applied record.

#include <filesystem>

#include "engine/result.hpp"

namespace kelvane::storage {

// $LOCALAPPDATA/Kelvane; on Linux, when that variable is unset, by the Linux
// convention $XDG_DATA_HOME/Kelvane, then $HOME/.local/share/Kelvane. The
// folder itself is not created here.
[[nodiscard]] Result<std::filesystem::path> data_folder();

}  // namespace kelvane::storage
