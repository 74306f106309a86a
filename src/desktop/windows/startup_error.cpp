/*
 * Shows the start-up failure in a modal box that holds the caller until it is dismissed; under
 * KELVANE_TRACE the text is first written and flushed to standard error, so it is out before the
 * box blocks.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/startup.hpp"
#include "desktop/texts.hpp"
#include "os/windows/wide.hpp"

namespace kelvane::desktop {

void show_startup_error(std::string_view detail) {
    const std::string text = texts::startup_failed(detail);
    if (std::getenv("KELVANE_TRACE") != nullptr) {
        std::fprintf(stderr, "kelvane: dialog %s\n", text.c_str());
        std::fflush(stderr);
    }
    ::MessageBoxW(nullptr, os::windows::widen(text).c_str(), L"Kelvane", MB_OK | MB_ICONERROR);
}

}  // namespace kelvane::desktop
