#pragma once

// Configurations that several suites use, built by the image builder.

#include "driver/config_image.hpp"
#include "support/image_builder.hpp"

namespace kelvane::test::images {

// What the driver holds after installation: one default profile, no devices.
[[nodiscard]] ImageSpec default_config_spec();
[[nodiscard]] driver::ConfigImage default_config();

// "default" and "Игры" (default settings), the mouse "Мышь" on "Игры" with
// its own DPI and polling, and an unnamed mouse on "default".
[[nodiscard]] ImageSpec two_profiles_two_devices_spec();
[[nodiscard]] driver::ConfigImage two_profiles_two_devices();

// The demonstration configuration, which kelvane-demo-image writes for
// ./run.sh: "default" and "Игровой" (a natural curve at 1200 DPI), the named
// mouse "Virtual core XTEST pointer" (the pointer xdotool moves under Xvfb,
// so calibration can be tried there) on "Игровой" and the unnamed
// "PixArt USB Optical Mouse" on "default".
[[nodiscard]] ImageSpec demo_spec();
[[nodiscard]] driver::ConfigImage demo();

// The default profile and one mouse that has only an identifier,
// "HID\MOUSE": no name, no profile name, default settings.
[[nodiscard]] ImageSpec unnamed_device_spec();
[[nodiscard]] driver::ConfigImage unnamed_device();

}  // namespace kelvane::test::images
