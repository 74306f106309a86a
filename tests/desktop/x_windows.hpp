#pragma once

// The window tests' view of the X server: a connection, and the top-level
// windows of one process (no window manager runs, so they are the root
// window's own children).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "page_pixels.hpp"

namespace kelvane::desktop::testing {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayClose>;

// The server resets when its last client leaves; it takes a moment.
inline DisplayHandle open_display() {
    DisplayHandle display;
    for (int attempt = 0; attempt < 100 && !display; ++attempt) {
        display.reset(XOpenDisplay(nullptr));
        if (!display) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return display;
}

// The shown top-level windows of process `pid`, in stacking order, those
// titled `title` only when one is given.
inline std::vector<Window> process_windows(Display* display, pid_t pid,
                                           const char* title = nullptr) {
    std::vector<Window> found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || screen::window_pid(display, children[i]) != pid) {
            continue;
        }
        if (title == nullptr) {
            found.push_back(children[i]);
            continue;
        }
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name) == title) {
                found.push_back(children[i]);
            }
            XFree(name);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace kelvane::desktop::testing
