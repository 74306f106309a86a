#pragma once

// Looks at another process's windows from outside, as a user would see them:
// its top-level windows by class and title, and the texts of their controls.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/windows/wide.hpp"

namespace kelvane::test::windows {

inline std::wstring class_of(HWND window) {
    std::wstring name(256, L'\0');
    name.resize(static_cast<std::size_t>(
        ::GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
    return name;
}

inline std::string text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return os::windows::narrow(text);
}

// The visible top-level windows of process `pid` with class `window_class`.
inline std::vector<HWND> process_windows(DWORD pid, const std::wstring& window_class) {
    struct Search {
        DWORD pid;
        const std::wstring* window_class;
        std::vector<HWND> found;
    } search{pid, &window_class, {}};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == search.pid && ::IsWindowVisible(window) != FALSE &&
                class_of(window) == *search.window_class) {
                search.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of a window's controls of class `control_class`, in order.
inline std::vector<std::string> control_texts(HWND window, const std::wstring& control_class) {
    struct Search {
        const std::wstring* control_class;
        std::vector<std::string> texts;
    } search{&control_class, {}};
    ::EnumChildWindows(
        window,
        [](HWND control, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            if (class_of(control) == *search.control_class) {
                search.texts.push_back(text_of(control));
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.texts;
}

// Waits until `pid` shows a window of the class; nothing on time-out.
inline std::optional<HWND> wait_for_window(DWORD pid, const std::wstring& window_class,
                                           std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto found = process_windows(pid, window_class); !found.empty()) {
            return found.front();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace kelvane::test::windows
