#pragma once

// The program's start-up: the window, its web view on the page, the event
// loop; and the dialog shown when any of it fails. The platform's layer
// defines them (Linux: linux/gtk_shell.cpp and linux/startup_error.cpp).

#include <memory>
#include <string_view>

#include "desktop/app_core.hpp"
#include "engine/result.hpp"

namespace kelvane::desktop {

// Builds everything the program lives in and runs the event loop until the
// window closes. A failure of any start-up step comes back as its text.
[[nodiscard]] Status run(std::unique_ptr<AppCore> core);

// The start-up failure dialog (texts::startup_failed); returns when the
// user closes it. Without any display the text goes to standard error
// instead.
void show_startup_error(std::string_view detail);

}  // namespace kelvane::desktop
