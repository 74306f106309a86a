// The real window's web view (WebKitGTK) reads a number typed with a decimal
// comma or point as the same number: keys go through X (xdotool under Xvfb)
// and the edit the page then sends is read from the window's trace.

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) clash with its names.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "page_pixels.hpp"
#include "support/child_process.hpp"
#include "x_windows.hpp"

namespace kelvane::desktop {
namespace {

using test::ChildProcess;
using test::Environment;
using test::TempFolder;

constexpr const char* xdotool = "/usr/bin/xdotool";

// The sensitivity box's centre in the web view at the window's start size
// (1320 × 850) with no driver, where the driver notice sits above the
// editor; measured in this web view (its layout differs from Chromium's).
constexpr int sense_x = 1215;
constexpr int sense_y = 472;

// Runs xdotool against the window of process `pid`: click into the
// sensitivity box, then select what it holds and type `text` key by key. The
// keys go through XTEST as a keyboard's would: chained after a window search
// they would be sent to that window with XSendEvent instead, which fails when
// the search finds a window that is gone again by then.
int type_into_sensitivity(pid_t pid, const std::string& text, const std::filesystem::path& log) {
    const std::vector<std::string> click{"search",
                                         "--sync",
                                         "--onlyvisible",
                                         "--pid",
                                         std::to_string(pid),
                                         "--name",
                                         "^Kelvane$",
                                         "mousemove",
                                         "--window",
                                         "%1",
                                         std::to_string(sense_x),
                                         std::to_string(sense_y),
                                         "click",
                                         "--repeat",
                                         "3",
                                         "1"};
    if (const int clicked = ChildProcess(xdotool, click, {}, log).wait().value_or(-1);
        clicked != 0) {
        return clicked;
    }
    const std::vector<std::string> keys{"key",     "ctrl+a", "BackSpace", "type",
                                        "--delay", "60",     text};
    return ChildProcess(xdotool, keys, {}, log).wait().value_or(-1);
}

// The calls the page posted, one per line (the trace also holds long replies).
std::string posted_calls(const std::filesystem::path& log) {
    std::string calls;
    std::istringstream lines(test::file_text(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("kelvane: message ")) {
            calls += line + '\n';
        }
    }
    return calls;
}

TEST(WindowNumberBox, ReadsADecimalCommaAndPointAsTheSameNumber) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display (run the tests through ./test.sh or xvfb-run)";
    }
    const TempFolder folder;
    const auto log = folder.path() / "stderr.txt";
    const auto tool_log = folder.path() / "xdotool.txt";
    Environment env;
    env.set["KELVANE_TRACE"] = "1";
    env.set["LOCALAPPDATA"] = (folder.path() / "data").string();
    env.set["XDG_RUNTIME_DIR"] = folder.path().string();  // no driver there
    env.set["ASAN_OPTIONS"] = "detect_leaks=0";
    ChildProcess kelvane(test::program_path("kelvane"), {}, env, log);
    ASSERT_TRUE(test::wait_for_text(log, "\"op\":\"response_curve\"", std::chrono::seconds(120)))
        << posted_calls(log);
    // The boxes are clicked where the painted editor shows them.
    const auto display = testing::open_display();
    ASSERT_NE(display, nullptr);
    std::optional<Window> window;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !window && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        window = screen::find_window(display.get(), kelvane.pid(), "Kelvane");
    }
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen::wait_for_editor(display.get(), *window, std::chrono::seconds(120)))
        << "the window does not show the editor";

    // Each typed text, and the sensitivity the page then asks a curve for;
    // each value differs from the one before, so its request is a new one.
    struct Case {
        const char* typed;
        const char* sent;
    };
    for (const Case& step :
         {Case{"1,5", "\"sensitivity\":1.5,"}, Case{"2.5", "\"sensitivity\":2.5,"},
          Case{"0,75", "\"sensitivity\":0.75,"}}) {
        SCOPED_TRACE(step.typed);
        ASSERT_EQ(type_into_sensitivity(kelvane.pid(), step.typed, tool_log), 0)
            << test::file_text(tool_log);
        EXPECT_TRUE(test::wait_for_text(log, step.sent, std::chrono::seconds(60)))
            << posted_calls(log);
    }
    const std::string trace = posted_calls(log);
    for (const char* wrong :
         {"\"sensitivity\":15,", "\"sensitivity\":25,", "\"sensitivity\":75,"}) {
        EXPECT_EQ(trace.find(wrong), std::string::npos) << wrong;
    }
}

}  // namespace
}  // namespace kelvane::desktop
