#pragma once

// The one main window: its title, icon, size and minimum size in logical
// pixels at the scale of the monitor it is on, and the events of it that the
// event loop handles.

#include <windows.h>

#include <functional>
#include <memory>

#include "engine/result.hpp"

namespace kelvane::desktop::windows {

struct WindowEvents {
    std::function<void()> close_requested;
    // The window stopped being the active (focused) top-level window.
    std::function<void()> focus_lost;
    // `MainWindow::wake_message` arrived: application events are waiting.
    std::function<void()> woken;
    // The client area changed size (the web view follows it).
    std::function<void(const RECT& client)> resized;
};

class MainWindow {
  public:
    // Creates and shows the window. The failure text is the system's
    // description of why it could not be created.
    [[nodiscard]] static Result<std::unique_ptr<MainWindow>> create(WindowEvents events);

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    [[nodiscard]] HWND handle() const { return window_; }

    // Posted to the window (from any thread) to have `woken` called on the
    // window's thread; the window's own, so no other program sends it.
    static constexpr UINT wake_message = WM_APP + 1;

  private:
    explicit MainWindow(WindowEvents events) : events_(std::move(events)) {}

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
    void set_icon();

    WindowEvents events_;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
};

// Asks the system to scale nothing for the process: its windows are sized
// per monitor by the program itself. Called once, before any window exists.
void declare_dpi_awareness();

}  // namespace kelvane::desktop::windows
