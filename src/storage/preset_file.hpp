#pragma once

// One profile file: a Preset as pretty-printed JSON, written so that a
// reader sees either the old content or the complete new one, never a part.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.hpp"
#include "wire/records.hpp"

namespace kelvane::storage {

// What a saved profile's file holds beside the Preset, after it; readers
// that know only the Preset skip these members.
struct FileExtras {
    std::optional<std::string> profile;  // "profile": the driver profile the edit came from
    std::optional<std::int64_t> saved;   // "saved": when it was saved, ms since 1970 (UTC)

    friend bool operator==(const FileExtras&, const FileExtras&) = default;
};

// Two-space indentation, members in file order, no final line break.
[[nodiscard]] std::string preset_file_text(const model::Preset& preset,
                                           const FileExtras& extras = {});

// Writes a temporary file beside `path`, flushes it to disk and moves it
// into place; with `replace` false an existing file is kept and the write
// fails with "Такой профиль уже есть. Выберите другое имя.".
[[nodiscard]] kelvane::Status write_preset_file(const std::filesystem::path& path,
                                                const model::Preset& preset, bool replace,
                                                const FileExtras& extras = {});

}  // namespace kelvane::storage
