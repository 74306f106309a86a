#pragma once

// Renaming and deleting saved profiles, and bringing a deleted one back.
// A saved profile is named by its file in "profiles" as the library lists
// it; only files of the program's own form ("p-<key>.json") are taken.
// Deleting moves the file unchanged into "profiles/.trash", under a name
// that starts with the time of the deletion; restoring moves it back, byte
// for byte. A deleted file is kept for a day: the next deletion after that
// removes it. Every move is one that never replaces a file, so another copy
// of the program saving, renaming or deleting at the same moment loses
// nothing and leaves no file half written.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::storage {

// Gives the profile in `file` the name `name`: its new file name.
[[nodiscard]] Result<std::string> rename_profile(const std::filesystem::path& folder,
                                                 std::string_view file, std::string_view name);

// Moves the profile in `file` aside: the name of its entry in the trash.
[[nodiscard]] Result<std::string> delete_profile(const std::filesystem::path& folder,
                                                 std::string_view file);

// Moves the trash entry `trash` back to the file it was deleted from.
[[nodiscard]] kelvane::Status restore_profile(const std::filesystem::path& folder,
                                              std::string_view trash);

// The page's operations: `rename` ({"file"} of the new name), `delete`
// ({"trash"}) and `restore` (null).
[[nodiscard]] Result<json::JsonText> rename(const wire::RenameArgs& args);
[[nodiscard]] Result<json::JsonText> remove(const wire::DeleteArgs& args);
[[nodiscard]] kelvane::Status restore(const wire::RestoreArgs& args);

}  // namespace kelvane::storage
