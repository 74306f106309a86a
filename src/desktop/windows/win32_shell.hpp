#pragma once

// The Windows shell: the main window, the thread's message loop as the event
// loop with the message hook before every dispatch, the event loop's own
// queue woken through the window, Windows Raw Input, and the web view.

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/call_bridge.hpp"
#include "desktop/event_queue.hpp"
#include "desktop/platform.hpp"
#include "desktop/windows/main_window.hpp"
#include "desktop/windows/web_view.hpp"
#include "engine/result.hpp"

namespace kelvane::desktop::windows {

class Win32Shell final : public Platform {
  public:
    explicit Win32Shell(std::shared_ptr<GuardedState> state);
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;
    ~Win32Shell() override;

    [[nodiscard]] Status build_window();
    [[nodiscard]] HWND window() const { return window_ ? window_->handle() : nullptr; }
    [[nodiscard]] Status build_web_view(const std::filesystem::path& data_folder);

    // A text the page posted (the web view's message channel).
    void page_message(std::string_view text) { bridge_.on_page_message(text); }

    // Runs the message loop until `exit_loop`.
    void run_loop();

    // Platform
    void run_script(const std::string& script) override;
    [[nodiscard]] Status register_raw_input(bool on) override;
    [[nodiscard]] Result<std::string> identify_mouse(std::uint64_t handle) override;
    void exit_loop(int code) override;

  private:
    // Called from any thread after an event was queued; wakes folded into
    // one that has not been handled yet are dropped.
    void wake();
    void drain();
    void resized(const RECT& client);

    std::shared_ptr<GuardedState> state_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<WebView> view_;
    std::shared_ptr<EventQueue<AppEvent>> queue_;
    // Read by the threads that wake the loop, so not the window object: a
    // worker may still be in `wake` while the window goes (the bridge, which
    // joins it, goes last).
    std::atomic<HWND> wake_target_ = nullptr;
    std::atomic<bool> wake_pending_ = false;
    bool exiting_ = false;
    CallBridge bridge_;
};

// With KELVANE_TRACE set, reports on standard error what reaches and leaves
// the page and the steps of the start ("kelvane: WHAT DETAIL").
void trace(std::string_view what, std::string_view detail);

}  // namespace kelvane::desktop::windows
