/*
 * Runs the main window, the page view and the bridge on one message loop. Events from other
 * threads go into the queue, whose callback posts a single wake message to the window; the
 * window's handler then drains the queue into the bridge. Page texts go straight to the bridge,
 * and scripts come back through run_script. The start order is fixed: window, then data folder,
 * then view, then loop, because the view needs the window as its parent.
 */
#include "desktop/windows/win32_shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "desktop/startup.hpp"
#include "desktop/windows/raw_mouse.hpp"
#include "os/os_error.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_port.hpp"

namespace kelvane::desktop {
namespace windows {

// The views need not end in a zero, so both are printed with explicit lengths. The variable is
// looked up on the first call and that answer is kept for the life of the process.
void trace(std::string_view what, std::string_view detail) {
    static const bool on = std::getenv("KELVANE_TRACE") != nullptr;
    if (on) {
        std::fprintf(stderr, "kelvane: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
                     static_cast<int>(detail.size()), detail.data());
        std::fflush(stderr);
    }
}

// The bridge's callback holds its own share of the queue, so a late post still finds a live
// object. The bridge is the last member and is therefore built after the wake flags that a post
// uses.
Win32Shell::Win32Shell(std::shared_ptr<GuardedState> state)
    : state_(std::move(state)),
      queue_(std::make_shared<EventQueue<AppEvent>>([this] { wake(); })),
      bridge_(*this, state_,
              [queue = queue_](AppEvent event) { return queue->post(std::move(event)); }) {}

// Closing the queue and clearing the target come before the window is destroyed, so a late wake
// finds no target to post to.
Win32Shell::~Win32Shell() {
    queue_->close();
    wake_target_ = nullptr;
    // The view and the window go first: none of their messages may reach a
    // bridge that is gone.
    view_.reset();
    window_.reset();
}

// The handlers capture this, so the shell has to stay at one address and outlive the window.
Status Win32Shell::build_window() {
    WindowEvents events;
    events.close_requested = [this] { bridge_.on_close_requested(); };
    events.focus_lost = [this] { bridge_.on_focus_lost(); };
    events.woken = [this] { drain(); };
    events.resized = [this](const RECT& client) { resized(client); };
    auto window = MainWindow::create(std::move(events));
    if (!window) {
        return failure(std::move(window).error());
    }
    window_ = std::move(*window);
    // Until this is set, a wake finds no target and clears its flag again, which lets a later
    // event try anew.
    wake_target_ = window_->handle();
    return {};
}

Status Win32Shell::build_web_view(const std::filesystem::path& data_folder) {
    WebViewSetup setup;
    setup.parent = window();
    setup.data_folder = data_folder;
    setup.page_message = [this](std::string_view text) {
        trace("message", text.substr(0, 200));
        page_message(text);
    };
    auto view = create_web_view(setup);
    if (!view) {
        return failure(std::move(view).error());
    }
    view_ = std::move(*view);
    RECT client{};
    ::GetClientRect(window(), &client);
    // Sizes reported before the view existed were ignored by resized, so the first fit is made
    // here.
    view_->fit(client);
    return {};
}

void Win32Shell::run_loop() {
    MSG message{};
    // Every message passes the hook before its dispatch; the hook never
    // holds one back.
    while (!exiting_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (bridge_.raw_input_on()) {
            bridge_.message_hook(raw_mouse_message(message, window()));
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The loop also ends on a quit message or a GetMessageW error, so the queue is closed here for
    // every way out.
    queue_->close();
}

// Three events posted before the next drain cost one window message: the first call sets the flag
// and the other two return.
void Win32Shell::wake() {
    if (wake_pending_.exchange(true)) {
        return;
    }
    const HWND target = wake_target_;
    if (target == nullptr || ::PostMessageW(target, MainWindow::wake_message, 0, 0) == FALSE) {
        // A failed post must not leave the flag set, or every later wake would be folded into a
        // message that never comes.
        wake_pending_ = false;
    }
}

void Win32Shell::drain() {
    // Cleared before the queue is emptied: an event posted after the last take then sends a new
    // wake instead of waiting unseen.
    wake_pending_ = false;
    // Once the loop is told to exit, later events are dropped.
    while (!exiting_) {
        auto event = queue_->take();
        if (!event) {
            break;
        }
        bridge_.handle_event(std::move(*event));
    }
}

void Win32Shell::resized(const RECT& client) {
    if (view_) {
        view_->fit(client);
    }
}

void Win32Shell::run_script(const std::string& script) {
    trace("script", script);
    if (view_) {
        view_->run_script(script);
    }
}

Status Win32Shell::register_raw_input(bool on) {
    trace("raw-input", on ? "on" : "off");
    return register_raw_mouse(window(), on);
}

Result<std::string> Win32Shell::identify_mouse(std::uint64_t handle) {
    return identify_raw_mouse(handle);
}

// Belongs on the loop's thread: exiting_ is a plain bool, and PostQuitMessage addresses the
// calling thread's queue.
void Win32Shell::exit_loop(int code) {
    trace("exit", std::to_string(code));
    exiting_ = true;
    ::PostQuitMessage(code);
}

}  // namespace windows

// DPI awareness is declared before the first window exists, since Windows fixes a window's
// awareness when it is created. An early return destroys the shell and with it whatever was built
// so far.
Status run(std::unique_ptr<AppCore> core) {
    auto state = std::make_shared<GuardedState>(std::move(core));
    windows::declare_dpi_awareness();
    windows::Win32Shell shell(state);
    // Raw device input reaches the program only through its own
    // registration while a calibration pass is armed.
    windows::remove_raw_devices();
    if (Status built = shell.build_window(); !built) {
        return built;
    }
    windows::trace("start", "window");

    const auto folder = storage::data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    const std::filesystem::path web_data = *folder / "WebView2";
    if (const auto created = storage::file_port::create_folders(web_data); !created) {
        return failure(os_error_text(created.error()));
    }
    if (Status built = shell.build_web_view(web_data); !built) {
        return built;
    }
    windows::trace("start", "web-view");
    shell.run_loop();
    return {};
}

}  // namespace kelvane::desktop
