#pragma once

// The channel between the page and the native side, and the event loop's
// handling around it: which thread runs each operation, the state lock, the
// replies, raw mouse input around calibration passes, closing and focus loss.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/app_core.hpp"
#include "desktop/app_event.hpp"
#include "desktop/platform.hpp"

namespace kelvane::desktop {

// Wakes the event loop with an event; safe from any thread, keeps the order
// of events sent. false when the loop no longer runs (the event is dropped).
using EventProxy = std::function<bool(AppEvent)>;

// Page messages this long or longer are ignored (1 MiB and more).
inline constexpr std::size_t max_message_bytes = 1048575;

// The event loop's state. Every member runs on the main thread.
class CallBridge {
  public:
    CallBridge(Platform& platform, std::shared_ptr<GuardedState> state, EventProxy proxy);
    CallBridge(const CallBridge&) = delete;
    CallBridge& operator=(const CallBridge&) = delete;
    ~CallBridge();

    // A text the page posted through `window.ipc.postMessage`.
    void on_page_message(std::string_view text);
    void handle_event(AppEvent event);
    void on_close_requested();
    void on_focus_lost();
    // Sees every window message before its dispatch; always false.
    bool message_hook(const RawMouseMessage& message);

    void send_reply(std::uint32_t id, Result<json::JsonText> result);
    [[nodiscard]] Status set_raw_input(bool on);
    void stop_raw_input();

    [[nodiscard]] bool raw_input_on() const { return raw_input_on_; }
    [[nodiscard]] bool write_in_flight() const { return write_in_flight_; }
    [[nodiscard]] bool close_pending() const { return close_pending_; }

  private:
    void handle_call(wire::Call call);
    void start_worker(wire::Call call);
    void dispatch_on_main_thread(const wire::Call& call, OperationKind kind);

    Platform& platform_;
    std::shared_ptr<GuardedState> state_;
    EventProxy proxy_;
    std::thread worker_;  // the latest worker; joined before the next starts
    bool raw_input_on_ = false;
    bool write_in_flight_ = false;
    bool close_pending_ = false;
};

// The script that hands a reply to the page: "window.kelvaneReply?.(" + the
// reply's JSON + ")".
[[nodiscard]] std::string reply_script(std::uint32_t id, Result<json::JsonText> result);

}  // namespace kelvane::desktop
