#pragma once

// Windows Raw Input for the calibration intake: the program's registration
// for the generic mouse, one WM_INPUT message read into the intake's form,
// and a raw input device's identifier as the driver's device records name it.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app_core.hpp"
#include "engine/result.hpp"

namespace kelvane::desktop::windows {

// Registers the generic mouse with `target` as the sink of its input, also
// while another window is in front (on), or removes the registration (off).
// The failure text is the system's description of the last error.
[[nodiscard]] Status register_raw_mouse(HWND target, bool on);

// Removes whatever raw mouse and keyboard registration the thread's window
// system set up, so that raw input reaches the program only through its own
// registration. Failures are of no consequence and ignored.
void remove_raw_devices();

// The intake's view of one window message: WM_INPUT carries the motion of its
// raw mouse record (none when the record cannot be read or is not a mouse's);
// any other message is not raw input.
[[nodiscard]] RawMouseMessage raw_mouse_message(const MSG& message, HWND main_window);

// The driver's identifier of raw input device `handle`: the device instance
// identifier of its interface without the last backslash-separated part.
[[nodiscard]] Result<std::string> identify_raw_mouse(std::uint64_t handle);

// The identifier within a device instance identifier as the system returns it
// (the text ends at the first zero unit); nothing without a backslash.
[[nodiscard]] std::optional<std::wstring> mouse_identifier(std::wstring_view instance_id);

}  // namespace kelvane::desktop::windows
