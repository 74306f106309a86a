// Saves the whole X screen as a PNG: ./run.sh and a person looking at the
// real window use it.
//
//   kelvane-screenshot OUT.png
//   kelvane-screenshot --editor PID SECONDS OUT.png
//
// With --editor it first waits until the window of process PID shows the
// editor (its title and its plot painted, read from the pixels) and fails
// with exit code 1 when that does not happen within SECONDS; the screen is
// saved either way, so a failure can be looked at.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "page_pixels.hpp"

namespace {

bool save_screen(const char* file) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    if (pixbuf == nullptr) {
        std::fprintf(stderr, "kelvane-screenshot: cannot read the screen\n");
        return false;
    }
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::fprintf(stderr, "kelvane-screenshot: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

// Waits for the window of `pid`, then for the editor in it.
bool wait_for_editor(pid_t pid, std::chrono::milliseconds timeout) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const auto end = std::chrono::steady_clock::now() + timeout;
    const auto window = kelvane::screen::wait_for_window(display, pid, "Kelvane", timeout);
    if (!window) {
        std::fprintf(stderr, "kelvane-screenshot: process %d shows no Kelvane window\n", pid);
        return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (!kelvane::screen::wait_for_editor(display, *window,
                                          std::max(left, std::chrono::milliseconds(0)))) {
        std::fprintf(stderr, "kelvane-screenshot: the window does not show the editor\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool editor = argc == 5 && std::string_view(argv[1]) == "--editor";
    if (argc != 2 && !editor) {
        std::fprintf(stderr,
                     "usage: kelvane-screenshot OUT.png\n"
                     "       kelvane-screenshot --editor PID SECONDS OUT.png\n");
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "kelvane-screenshot: cannot open the display\n");
        return 1;
    }
    bool shown = true;
    if (editor) {
        const auto pid = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
        const auto seconds = std::strtol(argv[3], nullptr, 10);
        shown = wait_for_editor(pid, std::chrono::seconds(seconds));
    }
    const bool saved = save_screen(argv[argc - 1]);
    return shown && saved ? 0 : 1;
}
