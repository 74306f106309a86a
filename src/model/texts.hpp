#pragma once

// Every text of this module that the user reads, named once.

#include <string>
#include <string_view>

namespace kelvane::model::texts {

inline constexpr std::string_view slot_gone =
    "Профиль больше не доступен. Обновите данные драйвера.";
inline constexpr std::string_view unknown_curve = "Неизвестный формат кривой в драйвере.";
inline constexpr std::string_view device_gone =
    "Настройки устройства изменились. Обновите драйвер.";
inline constexpr std::string_view bad_device =
    "Введите неотрицательные DPI и частоту. Для фиксированного интервала нужна частота выше "
    "нуля.";
inline constexpr std::string_view pass_device_gone =
    "Настройки устройства изменились. Повторите проход.";

// Edit checks, in the order they are made.
inline constexpr std::string_view bad_mode = "Выберите режим кривой и тип ограничения.";
inline constexpr std::string_view params_not_finite =
    "Все параметры кривой должны быть конечными числами.";
inline constexpr std::string_view point_count = "Для таблицы LUT укажите от 2 до 257 точек.";
inline constexpr std::string_view bad_points =
    "Координаты LUT должны быть неотрицательными, а скорость X — строго возрастать.";
inline constexpr std::string_view sensor_not_finite = "Проверьте числовые параметры сенсора.";

// The driver's own rule text, as the engine reports it, after our lead-in.
[[nodiscard]] inline std::string rejected(std::string_view rule) {
    return "Glissor отклонил параметры. " + std::string(rule);
}

inline constexpr std::string_view bad_range = "Диапазон графика от 1 до 1000 отсч./мс.";
inline constexpr std::string_view undefined_curve =
    "Кривая даёт неопределённое значение. Проверьте пределы и точки LUT.";

}  // namespace kelvane::model::texts
