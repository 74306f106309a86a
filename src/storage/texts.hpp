#pragma once

// Every text of the storage module that the user sees, exactly as shown.

#include <string>
#include <string_view>

namespace kelvane::storage::texts {

inline constexpr std::string_view unavailable = "Недоступна папка профилей пользователя.";
inline constexpr std::string_view bad_name = "Введите имя профиля длиной до 96 байт.";
inline constexpr std::string_view exists = "Такой профиль уже есть. Выберите другое имя.";
inline constexpr std::string_view not_found =
    "Профиль не найден: возможно, его уже удалили или переименовали. Обновите список.";
inline constexpr std::string_view not_in_trash =
    "Удалённый профиль больше не найден, вернуть его нельзя.";
inline constexpr std::string_view restore_taken =
    "Профиль с таким именем уже сохранён заново, поэтому удалённый не возвращён.";

// The name the last-applied record carries.
inline constexpr std::string_view last_applied_name = "Последнее применение";

// Every other failure of reading or writing the files starts with this.
inline constexpr std::string_view storage_prefix = "Не удалось прочитать или сохранить профили. ";

// What follows a path that names something other than a regular file.
inline constexpr std::string_view not_regular = "not a regular file";

// What precedes the system's text when the move into place fails.
inline constexpr std::string_view persist_failed = "failed to persist temporary file: ";

// The prefix, then `reason`: the system's text for a failed file operation.
[[nodiscard]] inline std::string storage_failed(std::string_view reason) {
    return std::string(storage_prefix) + std::string(reason);
}

// The prefix, the file's path, " · " and what is wrong with that file.
[[nodiscard]] inline std::string file_failed(std::string_view path, std::string_view reason) {
    return std::string(storage_prefix) + std::string(path) + " · " + std::string(reason);
}

}  // namespace kelvane::storage::texts
