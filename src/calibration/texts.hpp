/*
 * Holds the Russian user messages as compile-time views over string literals, so a view may be
 * kept for the whole run without copying. Being inline, each constant is one object however many
 * sources include the header.
 */
#pragma once

// Every text this module shows the user, named once.

#include <string_view>

namespace kelvane::calibration::texts {

inline constexpr std::string_view driver_changed =
    "Состояние драйвера изменилось. Обновите подключение и начните калибровку заново.";
inline constexpr std::string_view link_lost =
    "Для калибровки нужно восстановить связь с драйвером.";
inline constexpr std::string_view series_complete = "Серия завершена. Начните новую калибровку.";
inline constexpr std::string_view not_started = "Измерение не начато или было прервано.";
inline constexpr std::string_view too_short =
    "Слишком короткий проход. Проведите мышью ещё раз на несколько сантиметров.";
inline constexpr std::string_view off_arrow =
    "Проведите мышью в направлении стрелки, примерно горизонтально.";
inline constexpr std::string_view reversal =
    "В этом проходе был разворот. Повторите одним движением.";
// The 5° is plain text, tied to no constant here; a changed tolerance in the pass comparison needs
// this wording changed too.
inline constexpr std::string_view diverging =
    "Проходы расходятся больше чем на 5°. Повторите проход или начните серию заново.";
inline constexpr std::string_view focus_lost = "Окно потеряло фокус. Повторите проход.";
inline constexpr std::string_view absolute =
    "Для калибровки нужна мышь с относительным перемещением.";
inline constexpr std::string_view unidentified =
    "Windows не сообщила идентификатор мыши. Переподключите устройство и повторите проход.";
// Quotes the title of a page section, so renaming that section means editing this text.
inline constexpr std::string_view disabled =
    "Обработка этой мыши отключена. Включите её в разделе «Устройства» перед калибровкой.";
inline constexpr std::string_view other_profile =
    "У мыши другой профиль драйвера. Выберите его в редакторе и начните серию заново.";
// The number of passes is spelled out as a word and has to agree with the length of a series.
inline constexpr std::string_view other_mouse =
    "Используйте одну и ту же мышь для всех пяти проходов.";
// Adjacent literals are joined as they stand, so the space before the closing quote keeps the two
// words apart. The text also points to a button by its position under the measurements.
inline constexpr std::string_view direction =
    "Профиль изменяет направление движения. Включите исходные отсчёты кнопкой под измерениями "
    "и повторите проход.";
inline constexpr std::string_view unmeasurable =
    "Отношение Y/X или множитель отрицательного направления в профиле так малы, что угол "
    "прохода не вычислить. Включите исходные отсчёты кнопкой под измерениями и повторите проход.";

}  // namespace kelvane::calibration::texts
