#pragma once

// One profile file: a Preset as pretty-printed JSON, written so that a
// reader sees either the old content or the complete new one, never a part.

#include <filesystem>
#include <string>

#include "engine/result.hpp"
#include "wire/records.hpp"

namespace kelvane::storage {

// Two-space indentation, members in file order, no final line break.
[[nodiscard]] std::string preset_file_text(const wire::Preset& preset);

// Writes a temporary file beside `path`, flushes it to disk and moves it
// into place; with `replace` false an existing file is kept and the write
// fails with "Такой профиль уже есть. Выберите другое имя.".
[[nodiscard]] kelvane::Status write_preset_file(const std::filesystem::path& path,
                                                const wire::Preset& preset, bool replace);

}  // namespace kelvane::storage
