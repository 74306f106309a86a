#pragma once

// The program's start-up on Linux: the window, its web view on the page, the
// event loop; and the dialog shown when any of it fails.

#include <memory>
#include <string>
#include <string_view>

#include "desktop/app_core.hpp"
#include "engine/result.hpp"

namespace kelvane::desktop {

// Builds everything the program lives in and runs the event loop until the
// window closes. A failure of any start-up step comes back as its text.
[[nodiscard]] Status run(std::unique_ptr<AppCore> core);

// The start-up failure dialog; returns when the user closes it. Without any
// display the text goes to standard error instead.
void show_startup_error(std::string_view detail);

// The dialog's text for a failure `detail`.
[[nodiscard]] std::string startup_error_text(std::string_view detail);

}  // namespace kelvane::desktop
