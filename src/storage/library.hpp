#pragma once

// The profile library and the last-applied record: "profiles/p-<key>.json"
// and "last-applied.json" in the data folder. Nothing is cached; every call
// reads or writes the files anew.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.hpp"
#include "json/json.hpp"
#include "json/json_writer.hpp"
#include "storage/preset_file.hpp"
#include "wire/records.hpp"

namespace kelvane::storage {

// The folder of the saved profiles, inside the data folder.
inline constexpr std::string_view profiles_folder = "profiles";

// One entry of the library as the page lists it.
struct LibraryEntry {
    model::Preset preset;
    // The file in "profiles" that rename and delete take: set for the
    // program's own profile files only, never for the last-applied record.
    std::optional<std::string> file;
    // The driver profile the edit came from, when the file holds it.
    std::optional<std::string> profile;
    // When it was saved, ms since 1970 (UTC): as the file holds it, else the
    // file's modification time.
    std::int64_t saved = 0;
};

// The last-applied record first when there is one, then the saved profiles
// in byte order of their file names.
[[nodiscard]] Result<std::vector<LibraryEntry>> list_library(const std::filesystem::path& folder);

// The same, the Presets alone.
[[nodiscard]] Result<std::vector<model::Preset>> list_presets(const std::filesystem::path& folder);

// The content of one profile file as a Preset; a fault names the path.
[[nodiscard]] Result<model::Preset> decode_preset_file(const std::filesystem::path& path,
                                                       std::string_view content);

struct ProfileFile {
    model::Preset preset;
    FileExtras extras;  // a member of the wrong kind counts as absent
};

// The same with the members the file holds beside the Preset.
[[nodiscard]] Result<ProfileFile> decode_profile_file(const std::filesystem::path& path,
                                                      std::string_view content);

// Milliseconds since 1970 (UTC), as "saved" holds them.
[[nodiscard]] std::int64_t ms_since_1970(std::chrono::system_clock::time_point time);

// The profile in `file` of "profiles" (as the library lists it), or the
// last-applied record when there is no file; only files of the program's
// own form are read. Nothing is written.
[[nodiscard]] Result<model::Preset> read_profile(const std::filesystem::path& folder,
                                                 const std::optional<std::string>& file);

// Stores a new profile; an existing one of the same key is never replaced.
[[nodiscard]] kelvane::Status save_preset(const std::filesystem::path& folder,
                                          std::string_view name, const model::Edit& edit,
                                          const std::optional<std::string>& profile = {});

// Replaces the last-applied record.
[[nodiscard]] kelvane::Status record_last_applied(const std::filesystem::path& folder,
                                                  const model::Edit& edit);

// The library as the page gets it: per entry `edit`, `file` (or null),
// `name`, `profile` (or null) and `saved`.
[[nodiscard]] json::JsonText encode_library(std::span<const LibraryEntry> entries);

// The page's operations: `save` and `library`.
[[nodiscard]] kelvane::Status save(const wire::SaveArgs& args);
[[nodiscard]] Result<json::JsonText> library();

// The saved profile that `preview` (PreviewArgs) names.
[[nodiscard]] Result<model::Preset> preview_profile(const wire::PreviewArgs& args);

}  // namespace kelvane::storage
