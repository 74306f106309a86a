#pragma once

// The texts of the desktop module that the user sees, exactly as shown: the
// call bridge's answers and the start-up failures of the window and its web view.

#include <string>
#include <string_view>

namespace kelvane::desktop::texts {

// Answers of the call bridge.
inline constexpr std::string_view busy = "Дождитесь окончания записи в драйвер.";
inline constexpr std::string_view poisoned = "Ошибка состояния приложения.";
inline constexpr std::string_view raw_input_failed = "Не удалось включить Windows Raw Input. ";

inline constexpr std::string_view context_failed = "Не удалось создать контекст веб-представления.";
inline constexpr std::string_view channel_failed =
    "Не удалось зарегистрировать канал сообщений страницы.";
inline constexpr std::string_view view_failed = "Не удалось создать веб-представление.";
// The Windows build made without the WebView2 SDK.
inline constexpr std::string_view web_view_unavailable =
    "Эта сборка Kelvane собрана без веб-представления WebView2.";

// Stands for the display's name when DISPLAY is unset.
inline constexpr std::string_view no_display = "(DISPLAY не задан)";

// No connection to the X11 display `display`.
[[nodiscard]] inline std::string display_failed(std::string_view display) {
    return "Не удалось подключиться к дисплею X11 " + std::string(display) + ".";
}

// The start-up failure dialog's text for a failure `detail`.
[[nodiscard]] inline std::string startup_failed(std::string_view detail) {
    return "Не удалось открыть Kelvane. Проверьте установку Microsoft Edge WebView2 Runtime.\n\n" +
           std::string(detail);
}

}  // namespace kelvane::desktop::texts
