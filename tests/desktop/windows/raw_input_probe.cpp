// The Win32 shell with its window, event loop, message hook and raw input,
// but no web view, around a core whose only operation arms a calibration
// pass: what raw mouse input the calibration intake takes while the pointer
// moves over the window. tools/wine/raw_input_test.sh runs it and moves the
// X pointer.
//
// Standard output: "window LEFT TOP RIGHT BOTTOM" (the client area on the
// screen) once the window is up; the pass is armed when a line arrives on
// standard input, as the page would post `cal_start`; at the end "counted
// MESSAGES SUM_X SUM_Y PATH" or "failed TEXT". It ends with 0 once horizontal
// motion of at least 200 counts was taken with no vertical part, 1 otherwise.

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "calibration/raw_input.hpp"
#include "desktop/windows/raw_mouse.hpp"
#include "desktop/windows/win32_shell.hpp"

namespace {

using kelvane::Result;
using kelvane::desktop::OperationKind;
using kelvane::desktop::RawInput;
using kelvane::desktop::RunsOn;

constexpr double enough_counts = 200;

class ProbeCore final : public kelvane::desktop::AppCore {
  public:
    HWND window = nullptr;
    bool passed = false;

    [[nodiscard]] std::optional<OperationKind> operation(std::string_view op) const override {
        if (op == "cal_start") {
            return OperationKind{RunsOn::main_thread, RawInput::arms};
        }
        return std::nullopt;
    }

    [[nodiscard]] Result<kelvane::json::JsonText> dispatch(
        const kelvane::wire::Call& call) override {
        if (call.op != "cal_start") {
            return kelvane::failure("unknown");
        }
        calibration_ = {};
        calibration_.pass_active = true;
        return kelvane::json::JsonText{};
    }

    void abort_pass() override { finish("failed the pass was aborted"); }

    void take_raw_input(const kelvane::desktop::RawMouseMessage& message,
                        const kelvane::desktop::IdentifyMouse& identify) override {
        if (!message.raw_input || !calibration_.pass_active) {
            return;
        }
        ++messages_;
        if (message.handle != 0 && !identified_) {
            identified_ = true;
            const auto id = identify(message.handle);
            std::fprintf(stderr, "probe: mouse %llu identified as %s\n",
                         static_cast<unsigned long long>(message.handle),
                         id ? id->c_str() : ("nothing: " + id.error()).c_str());
        }
        // No driver configuration: every mouse's motion counts unchanged.
        kelvane::calibration::take_raw_input(message, identify, {live_, 0, calibration_, source_},
                                             devices_);
        if (calibration_.pass_failure) {
            finish("failed " + *calibration_.pass_failure);
        } else if (calibration_.path_length >= enough_counts) {
            passed = calibration_.sum_y == 0 && std::abs(calibration_.sum_x) > 0;
            finish("counted " + std::to_string(messages_) + " " +
                   std::to_string(calibration_.sum_x) + " " + std::to_string(calibration_.sum_y) +
                   " " + std::to_string(calibration_.path_length));
        }
    }

    void clear_raw_devices() override { devices_.clear(); }

  private:
    void finish(const std::string& line) {
        if (!calibration_.pass_active) {
            return;
        }
        calibration_.pass_active = false;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        // Closed as a user would close it.
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }

    std::optional<kelvane::driver::ConfigImage> live_;
    std::optional<kelvane::calibration::SourceRecord> source_;
    kelvane::calibration::CalibrationState calibration_;
    kelvane::calibration::RawDevices devices_;
    long messages_ = 0;
    bool identified_ = false;
};

}  // namespace

int main() {
    kelvane::desktop::windows::declare_dpi_awareness();
    auto owned = std::make_unique<ProbeCore>();
    ProbeCore& core = *owned;
    auto state = std::make_shared<kelvane::desktop::GuardedState>(std::move(owned));
    kelvane::desktop::windows::Win32Shell shell(state);
    kelvane::desktop::windows::remove_raw_devices();
    if (auto built = shell.build_window(); !built) {
        std::printf("failed %s\n", built.error().c_str());
        return 1;
    }
    core.window = shell.window();

    RECT client{};
    ::GetClientRect(core.window, &client);
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ::MapWindowPoints(core.window, nullptr, corners, 2);
    std::printf("window %ld %ld %ld %ld\n", corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    std::fflush(stdout);

    // The call reaches the loop through its queue, from any thread.
    std::thread page([&shell] {
        std::string line;
        if (std::getline(std::cin, line)) {
            shell.page_message(R"({"id":1,"op":"cal_start","args":null})");
        }
    });
    shell.run_loop();
    page.join();
    return core.passed ? 0 : 1;
}
