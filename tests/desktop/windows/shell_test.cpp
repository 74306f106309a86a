// The Win32 shell's event loop around the call bridge, without a web view:
// a calibration pass armed as the page arms it, then another window taking
// the focus; and closing the window ending the loop.

#include "desktop/windows/win32_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

namespace kelvane::desktop::windows {
namespace {

class PassCore final : public AppCore {
  public:
    HWND window = nullptr;
    bool armed = false;
    bool aborted = false;

    [[nodiscard]] std::optional<OperationKind> operation(std::string_view op) const override {
        if (op == "cal_start") {
            return OperationKind{RunsOn::main_thread, RawInput::arms};
        }
        return std::nullopt;
    }
    [[nodiscard]] Result<json::JsonText> dispatch(const wire::Call& /*call*/) override {
        armed = true;
        return json::JsonText{};
    }
    void abort_pass() override {
        aborted = true;
        // Closed as a user would close it.
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    void take_raw_input(const RawMouseMessage& /*message*/,
                        const IdentifyMouse& /*identify*/) override {}
    void clear_raw_devices() override {}
};

std::size_t raw_registrations() {
    UINT count = 0;
    ::GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    return count;
}

// Another top-level window of the test, made foreground by a message of its
// own: posted after the page's call, it is handled after the pass is armed.
constexpr UINT take_focus = WM_APP + 7;

LRESULT CALLBACK other_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == take_focus) {
        ::SetForegroundWindow(window);
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

// Closes `window` unless it is ended before `limit`.
class Watchdog {
  public:
    Watchdog(HWND window, std::chrono::milliseconds limit)
        : thread_([this, window, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  ::PostMessageW(window, WM_CLOSE, 0, 0);
              }
          }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

TEST(Win32Shell, FocusLostWhileAPassIsArmedSwitchesRawInputOffAndAbortsThePass) {
    ASSERT_TRUE(test::get_env("DISPLAY")) << "needs an X display: run tools/test-windows.sh";
    auto owned = std::make_unique<PassCore>();
    PassCore& core = *owned;
    Win32Shell shell(std::make_shared<GuardedState>(std::move(owned)));
    ASSERT_TRUE(shell.build_window());
    core.window = shell.window();
    ASSERT_EQ(::GetForegroundWindow(), core.window);

    WNDCLASSW other_class{};
    other_class.lpfnWndProc = other_procedure;
    other_class.hInstance = ::GetModuleHandleW(nullptr);
    other_class.lpszClassName = L"Kelvane.Test.Other";
    ::RegisterClassW(&other_class);
    HWND other = ::CreateWindowExW(0, other_class.lpszClassName, L"Other", WS_OVERLAPPEDWINDOW, 0,
                                   0, 200, 200, nullptr, nullptr, other_class.hInstance, nullptr);
    ASSERT_NE(other, nullptr);
    ::ShowWindow(other, SW_SHOWNOACTIVATE);

    shell.page_message(R"({"id":1,"op":"cal_start","args":null})");
    ::PostMessageW(other, take_focus, 0, 0);
    {
        // Should the focus loss never arrive, the window is closed after a
        // minute and the test fails rather than hangs.
        Watchdog watchdog(core.window, std::chrono::minutes(1));
        shell.run_loop();
    }

    EXPECT_TRUE(core.armed);
    EXPECT_TRUE(core.aborted);
    EXPECT_EQ(raw_registrations(), 0U);
    ::DestroyWindow(other);
}

}  // namespace
}  // namespace kelvane::desktop::windows
