#pragma once

// Raw mouse input on X11 through XInput2: raw motion events carry the
// device's unaccelerated deltas and name the physical (slave) device that
// produced them. That device's id stands for the raw input device handle.

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "desktop/app_core.hpp"
#include "engine/result.hpp"

// Xlib's own names, declared here so that its macros stay out of this header.
using Display = struct _XDisplay;
using XEvent = union _XEvent;

namespace kelvane::desktop {

class X11RawInput {
  public:
    // `display` is the window system's own connection; raw events are then
    // read from its event stream.
    explicit X11RawInput(GdkDisplay* display);

    // Selects (on) or clears (off) raw motion of every master device's
    // slaves on the root window.
    [[nodiscard]] Status select(bool on);

    // The raw motion in `event`, when it is one (the cookie data must have
    // been fetched already).
    [[nodiscard]] std::optional<RawMouseMessage> motion(const XEvent& event);

    // The device's name: Xorg devices carry no stable identifier, the name is
    // the nearest to one.
    [[nodiscard]] Result<std::string> identify(std::uint64_t device);

  private:
    [[nodiscard]] bool is_absolute(int device);

    GdkDisplay* gdk_display_;
    Display* display_;
    int opcode_ = -1;                         // the extension's major opcode; -1 when missing
    std::unordered_map<int, bool> absolute_;  // per device, while selected
};

}  // namespace kelvane::desktop
