#pragma once

// Every text of this module that the user reads, named once.

#include <string_view>

namespace kelvane::wire::texts {

// The one text for every argument that does not decode, whatever the cause.
inline constexpr std::string_view bad_args =
    "Проверьте значения полей. Введите число для каждого параметра.";

// Names of the built-in presets.
inline constexpr std::string_view natural_preset_name = "Естественный";
inline constexpr std::string_view linear_preset_name = "Линейный";
inline constexpr std::string_view no_acceleration_preset_name = "Без ускорения";

}  // namespace kelvane::wire::texts
