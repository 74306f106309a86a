/*
 * Locates a process's window among the root's children and judges from its pixels whether the
 * editor has been drawn. The two wait functions poll: wait_for_window repeats find_window, and
 * wait_for_editor repeats shows_editor, which captures three fixed regions and puts each through
 * painted. Window look-ups and captures run under an ErrorTrap, so a window that disappears midway
 * gives an empty answer. The trap relies on Xlib's process-wide error handler and one shared flag,
 * so traps must not overlap, whether nested or on two threads.
 */
#include "page_pixels.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <thread>

namespace kelvane::screen {
namespace {

// A window may vanish or be unmapped between the look-up and the read; the
// X error that follows is an answer here, not a reason to end the program.
bool x_failed = false;

// Replaces Xlib's default handler, which prints the error and exits. Xlib ignores the returned
// value.
int note_x_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

// Catches X errors for as long as it lives. Xlib queues requests and errors arrive later, so both
// failed() and the destructor call XSync first; without it, an error from the last request could
// be missed or reach the restored handler.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display)
        : display_(display), previous_(XSetErrorHandler(&note_x_error)) {
        x_failed = false;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

    [[nodiscard]] bool failed() const {
        XSync(display_, False);
        return x_failed;
    }

  private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

bool titled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    bool same = false;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        same = std::string(name) == title;
        XFree(name);
    }
    return same;
}

// Moves one colour channel down to bit 0, using the mask's lowest set bit as the shift: pixel
// 0x123456 with mask 0x00FF00 shifts by 8 and gives 0x34. A zero mask has to return early, since
// the loop would find no bit to stop at.
int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return static_cast<int>((pixel & mask) >> shift) & 0xFF;
}

// Integer brightness. The weights add up to 1000, so the result stays within 0 to 255 and can
// index painted's histogram; pure red gives 299 * 255 / 1000 = 76.
int luma(std::uint32_t rgb) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    return (299 * r + 587 * g + 114 * b) / 1000;
}

}  // namespace

long window_pid(Display* display, Window window) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // If the window lacks the property, the call still succeeds but with a count of 0, so pid
    // stays -1. Items of a 32-bit property arrive as long.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &rest, &data) == Success &&
        data != nullptr && count == 1) {
        pid = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

std::optional<Window> find_window(Display* display, pid_t pid, const char* title) {
    const ErrorTrap trap(display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return found;
    }
    // Stops at the first child that is viewable and matches both pid and title. A child destroyed
    // since XQueryTree makes its own calls fail and is passed over, while the trap keeps the error
    // from ending the program.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && window_pid(display, children[i]) == pid &&
            titled(display, children[i], title)) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

std::optional<Pixels> capture(Display* display, Window window, Region region) {
    const ErrorTrap trap(display);
    XImage* image =
        XGetImage(display, window, region.x, region.y, static_cast<unsigned>(region.width),
                  static_cast<unsigned>(region.height), AllPlanes, ZPixmap);
    // The flag is checked even when an image came back, so any X error since the trap was set
    // discards it. XGetImage itself fails if the window isn't viewable or the region reaches
    // outside it.
    if (image == nullptr || trap.failed()) {
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return std::nullopt;
    }
    Pixels pixels{region.width, region.height, {}};
    pixels.rgb.reserve(static_cast<std::size_t>(region.width) * region.height);
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels.rgb.push_back(static_cast<std::uint32_t>(
                (channel(pixel, image->red_mask) << 16) | (channel(pixel, image->green_mask) << 8) |
                channel(pixel, image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return pixels;
}

bool painted(const Pixels& pixels) {
    if (pixels.rgb.empty()) {
        return false;
    }
    std::array<std::size_t, 256> histogram{};
    for (const std::uint32_t rgb : pixels.rgb) {
        ++histogram[static_cast<std::size_t>(luma(rgb))];
    }
    // The background is the most common brightness, not a fixed colour, so the same test works for
    // light and dark themes.
    const int background =
        static_cast<int>(std::ranges::max_element(histogram) - histogram.begin());
    // Anti-aliased edges and gradients stay close to the background; text
    // and drawn lines stand well apart from it.
    const auto apart = std::ranges::count_if(pixels.rgb, [background](std::uint32_t rgb) {
        return std::abs(luma(rgb) - background) >= 40;
    });
    // At least one pixel in 400 must stand apart, and never fewer than 30. The 520 × 50 plot band
    // has 26000 pixels and needs 65; the floor of 30 decides for regions under 12000 pixels.
    return static_cast<std::size_t>(apart) >= std::max<std::size_t>(30, pixels.rgb.size() / 400);
}

bool shows_editor(Display* display, Window window) {
    for (const Region region : {title_region, plot_region, settings_region}) {
        const auto pixels = capture(display, window, region);
        // A failed capture counts as not painted, so wait_for_editor keeps polling a window that
        // is hidden or gone until its time runs out.
        if (!pixels || !painted(*pixels)) {
            return false;
        }
    }
    return true;
}

std::optional<Window> wait_for_window(Display* display, pid_t pid, const char* title,
                                      std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Searches once before looking at the clock, so a zero timeout still finds a window already
    // shown. Each sleep is followed by another search, so one that appears during the last sleep
    // is returned too.
    auto window = find_window(display, pid, title);
    while (!window && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        window = find_window(display, pid, title);
    }
    return window;
}

bool wait_for_editor(Display* display, Window window, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The pixels are checked before the deadline, so at least one check is made even with a zero
    // timeout, and a last one follows the final sleep.
    while (!shows_editor(display, window)) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

}  // namespace kelvane::screen
