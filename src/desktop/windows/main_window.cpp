#include "desktop/windows/main_window.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "kelvane_icon.inc"
#include "os/os_error.hpp"

namespace kelvane::desktop::windows {
namespace {

constexpr const wchar_t* class_name = L"Kelvane.MainWindow";
constexpr const wchar_t* title = L"Kelvane";

// Logical (96 dpi) sizes of the client area.
constexpr int initial_width = 1320;
constexpr int initial_height = 850;
constexpr int min_width = 790;
constexpr int min_height = 600;

constexpr int icon_side = 64;

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_ex_style = 0;

std::string last_error_text() {
    return os_error_text(os_error(static_cast<int>(::GetLastError())));
}

// The outer size of a window whose client area has the logical size, at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
    RECT rect{0, 0, ::MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              ::MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    ::AdjustWindowRectExForDpi(&rect, window_style, FALSE, window_ex_style, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

UINT window_dpi(HWND window) {
    const UINT dpi = ::GetDpiForWindow(window);
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

Status register_class(WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = class_name;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return failure(last_error_text());
    }
    return {};
}

// The icon from the stored straight-alpha RGBA pixels: a top-down 32-bit
// colour bitmap (blue, green, red, alpha) and an empty mask.
HICON make_icon() {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = icon_side;
    header.bV5Height = -icon_side;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) {
        return nullptr;
    }
    const auto& rgba = icon::kelvane_64_rgba;
    static_assert(icon::kelvane_64_rgba.size() == icon_side * icon_side * 4);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < icon_side * icon_side; ++i) {
        const std::uint32_t red = rgba[4 * i];
        const std::uint32_t green = rgba[4 * i + 1];
        const std::uint32_t blue = rgba[4 * i + 2];
        const std::uint32_t alpha = rgba[4 * i + 3];
        pixels[i] = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }
    HBITMAP mask = ::CreateBitmap(icon_side, icon_side, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask != nullptr ? ::CreateIconIndirect(&info) : nullptr;
    // The icon holds copies of both bitmaps.
    ::DeleteObject(colour);
    if (mask != nullptr) {
        ::DeleteObject(mask);
    }
    return icon;
}

}  // namespace

void declare_dpi_awareness() {
    // Not an error where the system does not know the setting: the window
    // is then scaled by the system.
    (void)::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(WindowEvents events) {
    if (Status registered = register_class(&MainWindow::procedure); !registered) {
        return failure(std::move(registered).error());
    }
    std::unique_ptr<MainWindow> main(new MainWindow(std::move(events)));
    // Created hidden at the system's default place, then sized for the
    // scale of the monitor it landed on, then shown.
    HWND window = ::CreateWindowExW(window_ex_style, class_name, title, window_style, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), main.get());
    if (window == nullptr) {
        return failure(last_error_text());
    }
    main->set_icon();
    const SIZE size = outer_size(initial_width, initial_height, window_dpi(window));
    ::SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    return main;
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) {
        // No message may reach this object any more.
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    if (icon_ != nullptr) {
        ::DestroyIcon(icon_);
    }
}

void MainWindow::set_icon() {
    // Without usable pixels the window simply has no icon.
    icon_ = make_icon();
    if (icon_ != nullptr) {
        ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        // The object rides along with the creation; from here on the window's
        // messages reach it.
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, w, l);
    }
    return self->handle_message(message, w, l);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case wake_message:
            if (events_.woken) {
                events_.woken();
            }
            return 0;
        case WM_CLOSE:
            // The loop decides when the window goes.
            if (events_.close_requested) {
                events_.close_requested();
            }
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(w) == WA_INACTIVE && events_.focus_lost) {
                events_.focus_lost();
            }
            break;
        case WM_GETMINMAXINFO: {
            const SIZE minimum = outer_size(min_width, min_height, window_dpi(window_));
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            limits->ptMinTrackSize = {minimum.cx, minimum.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // The system's suggestion keeps the logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(l);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (events_.resized) {
                RECT client{};
                ::GetClientRect(window_, &client);
                events_.resized(client);
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, w, l);
}

}  // namespace kelvane::desktop::windows
