// The real window under X (Xvfb in the test runs): the page loads from the
// private scheme, its `init` is answered and the window shows it (read from
// the pixels), the window's title and sizes, closing, and the start-up
// failure dialog.

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "page_pixels.hpp"
#include "support/child_process.hpp"
#include "x_windows.hpp"

namespace kelvane::desktop {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::Environment;
using test::TempFolder;

constexpr const char* dialog_sentence =
    "Не удалось открыть Kelvane. Проверьте установку Microsoft Edge WebView2 Runtime.\n\n";

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (run the tests through ./test.sh or xvfb-run)";
        }
        display = testing::open_display();
        ASSERT_NE(display, nullptr);
    }

    // The process's top-level windows titled "Kelvane".
    std::vector<Window> kelvane_windows(pid_t pid) {
        return testing::process_windows(display.get(), pid, "Kelvane");
    }

    std::optional<Window> wait_for_window(pid_t pid) {
        for (auto deadline = std::chrono::steady_clock::now() + 120s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
            if (auto windows = kelvane_windows(pid); windows.size() == 1) {
                return windows.front();
            }
        }
        return std::nullopt;
    }

    // What a window manager sends when the user closes the window.
    void request_close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display.get(), window, False, NoEventMask, &event);
        XFlush(display.get());
    }

    Environment environment(const TempFolder& folder) {
        Environment env = test::isolated_environment(folder);  // no driver there
        env.set["KELVANE_TRACE"] = "1";
        env.set["LC_ALL"] = "C.UTF-8";  // system texts in English
        // The toolkit and the web view keep caches at exit on purpose.
        env.set["ASAN_OPTIONS"] = "detect_leaks=0";
        return env;
    }

    testing::DisplayHandle display;
};

TEST_F(WindowTest, ShowsThePageAnswersInitAndClosesWithCodeZero) {
    const TempFolder folder;
    const auto log = folder.path() / "stderr.txt";
    ChildProcess kelvane(test::program_path("kelvane"), {}, environment(folder), log);

    // The page's script came from the scheme and posted `init`; its reply ran.
    ASSERT_TRUE(test::wait_for_text(log, "kelvane: script-done", 120s)) << test::file_text(log);
    ASSERT_TRUE(test::wait_for_text(log, "kelvane: loaded kelvane://localhost/", 120s));
    const std::string trace = test::file_text(log);
    EXPECT_NE(trace.find("kelvane: loaded kelvane://localhost/"), std::string::npos);
    EXPECT_NE(trace.find("\"op\":\"init\""), std::string::npos);
    EXPECT_NE(trace.find("kelvane: script window.kelvaneReply?.({"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "data" / "Kelvane" / "WebView2"));

    const auto window = wait_for_window(kelvane.pid());
    ASSERT_TRUE(window);
    // The page is painted: its title, plot and settings stand out from the
    // flat colour of a window the web view has not painted.
    EXPECT_TRUE(screen::wait_for_editor(display.get(), *window, 120s))
        << "the window does not show the editor";
    // Xvfb offers no direct rendering: the page is painted on the CPU.
    EXPECT_NE(test::file_text(log).find("kelvane: start renderer software"), std::string::npos);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), *window, &attributes);
    EXPECT_EQ(attributes.width, 1320);
    EXPECT_EQ(attributes.height, 850);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display.get(), *window, &hints, &supplied), 0);
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 790);
    EXPECT_EQ(hints.min_height, 600);
    EXPECT_FALSE(hints.flags & PMaxSize);

    // The icon, from the built-in pixels: width, height, then ARGB pixels.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display.get(), *window, XInternAtom(display.get(), "_NET_WM_ICON", False), 0,
                       2 + 64 * 64, False, XA_CARDINAL, &type, &format, &count, &rest, &data);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(count, 2u + 64 * 64);
    const auto* icon = reinterpret_cast<const unsigned long*>(data);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    EXPECT_EQ(icon[2] & 0xFF000000u, 0u) << "a softened, transparent corner";
    EXPECT_EQ(icon[2 + 32 * 64 + 5] & 0xFFFFFFFFu, 0xFF504394u) << "the violet tile";
    XFree(data);

    request_close(*window);
    EXPECT_EQ(kelvane.wait(), 0) << test::file_text(log);
}

TEST_F(WindowTest, StartUpFailuresShowTheDialogAndExitWithCodeZero) {
    const TempFolder folder;
    const auto log = folder.path() / "stderr.txt";
    const auto blocker = folder.path() / "not-a-folder";
    std::ofstream(blocker) << "a file where the data folder's parent should be";

    struct Case {
        const char* name;
        Environment env;
        std::string detail;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"no data folder", environment(folder), "Недоступна папка профилей пользователя."});
    cases.back().env.set.erase("LOCALAPPDATA");
    cases.back().env.unset = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
    cases.push_back(
        {"web view folder not creatable", environment(folder), "Not a directory (os error 20)"});
    cases.back().env.set["LOCALAPPDATA"] = blocker.string();

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ChildProcess kelvane(test::program_path("kelvane"), {}, test.env, log);
        ASSERT_TRUE(test::wait_for_text(
            log, std::string("kelvane: dialog ") + dialog_sentence + test.detail))
            << test::file_text(log);
        const auto dialog = wait_for_window(kelvane.pid());
        ASSERT_TRUE(dialog) << "the dialog, and no main window beside it";
        const Atom type_atom = XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long rest = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display.get(), *dialog, type_atom, 0, 1, False, XA_ATOM, &type, &format,
                           &count, &rest, &data);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*reinterpret_cast<Atom*>(data),
                  XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE_DIALOG", False));
        XFree(data);

        request_close(*dialog);
        EXPECT_EQ(kelvane.wait(), 0) << test::file_text(log);
    }
}

TEST(StartUpWithoutDisplay, PrintsTheDialogTextAndExitsWithCodeZero) {
    const TempFolder folder;
    const auto log = folder.path() / "stderr.txt";
    Environment env;
    env.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    env.set["LOCALAPPDATA"] = folder.path().string();
    env.set["ASAN_OPTIONS"] = "detect_leaks=0";
    ChildProcess kelvane(test::program_path("kelvane"), {}, env, log);
    EXPECT_EQ(kelvane.wait(), 0);
    EXPECT_EQ(test::file_text(log), std::string(dialog_sentence) +
                                        "Не удалось подключиться к дисплею X11 (DISPLAY не "
                                        "задан).\n");
}

}  // namespace
}  // namespace kelvane::desktop
