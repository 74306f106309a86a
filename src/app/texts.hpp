/*
 * Russian user-facing texts as compile-time views over literals, so a view of them can be kept for
 * as long as the program runs.
 */
#pragma once

// Every text this module shows the user, named once.

#include <string_view>

namespace kelvane::app::texts {

inline constexpr std::string_view not_connected = "Драйвер не подключён.";
inline constexpr std::string_view gone = "Драйвер отключён. Обновите подключение.";
inline constexpr std::string_view changed =
    "Конфигурация изменилась в другом окне. Обновите драйвер и повторите изменение.";
// The trailing space belongs to the text: whatever is joined on after it needs no separator.
inline constexpr std::string_view readback_failed =
    "Запись отправлена, но чтение результата не удалось. Обновите подключение. ";
inline constexpr std::string_view readback_differs =
    "Запись отправлена. Драйвер вернул другую конфигурацию. Обновите подключение.";
inline constexpr std::string_view unknown = "Неизвестная команда приложения.";
inline constexpr std::string_view missing =
    "Установите драйвер из папки Driver-x64, перезагрузите Windows и обновите подключение.";
// The version is part of the literal, not asked from the driver.
inline constexpr std::string_view ready = "Glissor 1.7.0 подключён.";
inline constexpr std::string_view nothing_to_undo = "Нет предыдущего применения.";
// A refresh drops the measured mouse, so raw_mode answers with this again until another pass.
inline constexpr std::string_view no_pass = "Сначала выполните пробный проход этой мышью.";

}  // namespace kelvane::app::texts
