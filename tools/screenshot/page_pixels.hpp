#pragma once

// What a window shows, read back from the X server. The window tests,
// ./run.sh (through kelvane-screenshot) and the window benchmark decide from
// these pixels, never from a log line, whether the page was painted: a window
// whose web view has not painted yet is one flat colour.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvane::screen {

struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the editor's parts sit in the window at its start size (1320 × 850,
// scale 1), in both themes, with or without the notice that pushes the
// editor down when no driver answers: the page title; a band across the
// plot's drawing (its grid and curve); and a band of the settings card whose
// controls stay hidden until the driver's state is in.
inline constexpr Region title_region{250, 95, 280, 55};
inline constexpr Region plot_region{330, 440, 520, 50};
inline constexpr Region settings_region{950, 440, 300, 60};

// A region's pixels as 0xRRGGBB, rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
};

// The process id a window's owner put on it; -1 when there is none.
[[nodiscard]] long window_pid(Display* display, Window window);

// The shown top-level window of process `pid` whose title is `title`.
[[nodiscard]] std::optional<Window> find_window(Display* display, pid_t pid, const char* title);

// find_window, asked again until the window is shown or `timeout` has passed.
[[nodiscard]] std::optional<Window> wait_for_window(Display* display, pid_t pid, const char* title,
                                                    std::chrono::milliseconds timeout);

// The pixels of `region` of `window`; nothing when the window is gone or
// not shown.
[[nodiscard]] std::optional<Pixels> capture(Display* display, Window window, Region region);

// Whether something was drawn there: a blank region is one flat colour, a
// painted one has a share of pixels (text, lines) that clearly differ from
// its most common colour.
[[nodiscard]] bool painted(const Pixels& pixels);

// The editor page is on screen with the driver's state: its title, its plot
// and its settings are painted.
[[nodiscard]] bool shows_editor(Display* display, Window window);

// Polls until `window` shows the editor, at most `timeout`.
[[nodiscard]] bool wait_for_editor(Display* display, Window window,
                                   std::chrono::milliseconds timeout);

}  // namespace kelvane::screen
