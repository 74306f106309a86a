#pragma once

// Every text of the driver module that the user sees, exactly as shown.
// Texts ending in a space are followed by the system's error (os_error_text)
// or, for the version, by the version the driver reported and a full stop.

#include <string_view>

namespace kelvane::driver::texts {

// The configuration image.
inline constexpr std::string_view incomplete_header = "Неполный заголовок конфигурации.";
inline constexpr std::string_view too_large = "Слишком большая конфигурация драйвера.";
inline constexpr std::string_view size_changed = "Размер конфигурации изменился при чтении.";

// The device and the write lock.
inline constexpr std::string_view lock_failed = "Ошибка блокировки записи. ";
inline constexpr std::string_view lock_busy = "Драйвер занят другой записью. Повторите применение.";
inline constexpr std::string_view device_busy =
    "Драйвер занят. Закройте другой редактор и обновите подключение.";
inline constexpr std::string_view open_failed = "Не удалось открыть драйвер. ";
inline constexpr std::string_view exchange_failed = "Ошибка обмена с драйвером. ";
inline constexpr std::string_view wrong_version =
    "Требуется Glissor 1.7.0. Драйвер сообщил версию ";
inline constexpr std::string_view short_header = "Драйвер вернул неполный заголовок.";
inline constexpr std::string_view changed =
    "Конфигурация изменилась во время чтения. Обновите данные.";

}  // namespace kelvane::driver::texts
