#pragma once

// The profile library and the last-applied record: "profiles/p-<key>.json"
// and "last-applied.json" in the data folder. Nothing is cached; every call
// reads or writes the files anew.

#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/result.hpp"
#include "wire/json.hpp"
#include "wire/records.hpp"

namespace kelvane::storage {

// The last-applied record first when there is one, then the saved profiles
// in byte order of their file names.
[[nodiscard]] Result<std::vector<wire::Preset>> list_presets(const std::filesystem::path& folder);

// The content of one profile file as a Preset; a fault names the path.
[[nodiscard]] Result<wire::Preset> decode_preset_file(const std::filesystem::path& path,
                                                      std::string_view content);

// Stores a new profile; an existing one of the same key is never replaced.
[[nodiscard]] kelvane::Status save_preset(const std::filesystem::path& folder,
                                          std::string_view name, const wire::Edit& edit);

// Replaces the last-applied record.
[[nodiscard]] kelvane::Status record_last_applied(const std::filesystem::path& folder,
                                                  const wire::Edit& edit);

// The page's operations: `save` with Preset arguments, and `library`.
[[nodiscard]] kelvane::Status save(const wire::Json& args);
[[nodiscard]] Result<std::vector<wire::Preset>> library();

}  // namespace kelvane::storage
