#pragma once

// The web view that fills the main window and shows the page. Whatever
// implements it is built on the Microsoft Edge WebView2 runtime and does for
// the page what the Linux shell's WebKitGTK view does:
// - its user data in the given folder;
// - the start address "kelvane://localhost/", every request of the private
//   scheme `kelvane` answered in-process by `serve_asset`;
// - navigation only to "kelvane://localhost/", "http://kelvane.localhost/"
//   and "https://kelvane.localhost/"; no new windows; no developer tools;
// - before any page script, a read-only frozen `window.ipc` whose
//   `postMessage(text)` reaches `page_message` on the main thread.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace kelvane::desktop::windows {

class WebView {
  public:
    virtual ~WebView() = default;

    // Runs `script` in the page; a script that cannot run is dropped.
    virtual void run_script(const std::string& script) = 0;

    // Fills `client`, the main window's client area.
    virtual void fit(const RECT& client) = 0;
};

struct WebViewSetup {
    HWND parent = nullptr;
    std::filesystem::path data_folder;
    std::function<void(std::string_view text)> page_message;
};

// Creates the view and starts loading the page. The failure text is the web
// view platform's description of why it could not be created.
[[nodiscard]] Result<std::unique_ptr<WebView>> create_web_view(const WebViewSetup& setup);

}  // namespace kelvane::desktop::windows
