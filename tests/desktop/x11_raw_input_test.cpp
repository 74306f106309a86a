// Raw mouse motion through XInput2 on a real X server (Xvfb in the test
// runs), moved with xdotool the way a mouse moves the pointer.

#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with its names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "desktop/linux/x11_raw_input.hpp"

// GTK runs in this test's own process, and GLib keeps some allocations for
// the life of the process (its type system, the accessibility bus); they are
// not ours, so the leak check of the sanitizer build passes over them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libatk-bridge-2.0.so\n";
}

namespace kelvane::desktop {
namespace {

using namespace std::chrono_literals;

struct Seen {
    X11RawInput* raw = nullptr;
    std::vector<RawMouseMessage> motions;
};

GdkFilterReturn collect(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    if (auto motion = seen->raw->motion(*static_cast<const XEvent*>(native))) {
        seen->motions.push_back(*motion);
    }
    return GDK_FILTER_CONTINUE;
}

void pump_for(std::chrono::milliseconds span, const Seen& seen, std::size_t enough) {
    for (auto end = std::chrono::steady_clock::now() + span;
         std::chrono::steady_clock::now() < end && seen.motions.size() < enough;) {
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(5ms);
        }
    }
}

void move_relative(int x, int y) {
    const std::string command =
        "xdotool mousemove_relative -- " + std::to_string(x) + " " + std::to_string(y);
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(X11RawInput, DeliversRelativeMotionOnlyWhileSelected) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display (run the tests through ./test.sh or xvfb-run)";
    }
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    X11RawInput raw(gdk_display_get_default());
    Seen seen{&raw, {}};
    gdk_window_add_filter(nullptr, &collect, &seen);

    ASSERT_TRUE(raw.select(true));
    move_relative(10, 5);
    pump_for(5s, seen, 1);
    ASSERT_EQ(seen.motions.size(), 1u);
    const RawMouseMessage& motion = seen.motions.front();
    EXPECT_TRUE(motion.raw_input);
    EXPECT_FALSE(motion.absolute);
    EXPECT_EQ(motion.x, 10);
    EXPECT_EQ(motion.y, 5);
    EXPECT_EQ(motion.extra, 0u);
    // The slave device that moved, named as X names it.
    EXPECT_EQ(raw.identify(motion.handle), Result<std::string>("Virtual core XTEST pointer"));
    EXPECT_FALSE(raw.identify(4000));  // no such device: a failure, not an X error

    ASSERT_TRUE(raw.select(false));
    seen.motions.clear();
    move_relative(-7, 3);
    pump_for(500ms, seen, 1);
    EXPECT_TRUE(seen.motions.empty());

    gdk_window_remove_filter(nullptr, &collect, &seen);
}

}  // namespace
}  // namespace kelvane::desktop
