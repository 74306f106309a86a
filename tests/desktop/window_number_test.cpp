// The real window's web view (WebKitGTK) reads a number typed with a decimal
// comma or point as the same number, and refuses a fraction in a whole-number
// box where it stands: keys go through X (xdotool under Xvfb), what the page
// shows is read from the window's pixels and what it sends from its trace.

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) clash with its names.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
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
    const auto window =
        screen::wait_for_window(display.get(), kelvane.pid(), "Kelvane", std::chrono::seconds(120));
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

// The devices page in the 1320 px wide window with the demonstration
// configuration, as this web view lays it out: the rail's "Устройства", the
// "Входной DPI" box of the driver's defaults, the band under the two boxes
// where a box's error line shows, and "Применить к устройству": where it
// stands with nothing to refuse, the band it moves down in when error lines
// show above it, and where it then stands.
constexpr int nav_devices_x = 100;
constexpr int nav_devices_y = 296;
constexpr int dpi_x = 409;
constexpr int dpi_y = 462;
constexpr screen::Region box_notes{280, 490, 530, 60};
constexpr screen::Region apply_button{290, 655, 190, 26};
constexpr screen::Region apply_band{290, 640, 190, 150};
constexpr int refused_apply_y = 748;

// The colour most of `pixels` have: a button's fill.
std::uint32_t fill_colour(const screen::Pixels& pixels) {
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t colour : pixels.rgb) {
        ++counts[colour];
    }
    return std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })
        ->first;
}

bool run_tool(const std::vector<std::string>& args, const std::filesystem::path& log) {
    return ChildProcess(xdotool, args, {}, log).wait().value_or(-1) == 0;
}

// Polls `region` of `window` until `wanted` holds for its pixels.
template <typename Wanted>
std::optional<screen::Pixels> wait_for_pixels(Display* display, Window window,
                                              screen::Region region, Wanted wanted) {
    std::optional<screen::Pixels> now;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(25))) {
        now = screen::capture(display, window, region);
        if (now && wanted(*now)) {
            return now;
        }
    }
    return std::nullopt;
}

TEST(WindowNumberBox, AWholeNumberBoxKeepsACommaShowsItsErrorAndSendsNothing) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display (run the tests through ./test.sh or xvfb-run)";
    }
    const TempFolder folder;
    const auto image = folder.path() / "demo.image";
    ASSERT_EQ(test::run(test::program_path("kelvane-demo-image"), {image.string()}).exit_code, 0);
    Environment env = test::isolated_environment(folder);
    env.set["KELVANE_TRACE"] = "1";
    env.set["ASAN_OPTIONS"] = "detect_leaks=0";
    ChildProcess driver(test::program_path("glissor-sim"), {"serve", "--image", image.string()},
                        env, folder.path() / "driver.txt");
    ASSERT_TRUE(driver.read_line(std::chrono::seconds(30))
                    .value_or("")
                    .starts_with("glissor-sim: serving"));
    const auto log = folder.path() / "stderr.txt";
    const auto tool_log = folder.path() / "xdotool.txt";
    ChildProcess kelvane(test::program_path("kelvane"), {}, env, log);
    const auto display = testing::open_display();
    ASSERT_NE(display, nullptr);
    const auto window =
        screen::wait_for_window(display.get(), kelvane.pid(), "Kelvane", std::chrono::seconds(120));
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen::wait_for_editor(display.get(), *window, std::chrono::seconds(120)))
        << "the window does not show the editor";
    const auto editor_title = screen::capture(display.get(), *window, screen::title_region);
    ASSERT_TRUE(editor_title);

    const std::string pid = std::to_string(kelvane.pid());
    const auto click = [&](int x, int y) {
        return run_tool(
            {"search", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Kelvane$", "mousemove",
             "--window", "%1", std::to_string(x), std::to_string(y), "click", "1"},
            tool_log);
    };
    ASSERT_TRUE(click(nav_devices_x, nav_devices_y)) << test::file_text(tool_log);
    ASSERT_TRUE(wait_for_pixels(display.get(), *window, screen::title_region,
                                [&](const screen::Pixels& now) {
                                    return now.rgb != editor_title->rgb && screen::painted(now);
                                }))
        << "the devices page is not shown";
    // The defaults' box holds the driver's 0, so nothing is to apply yet.
    const auto idle_apply =
        wait_for_pixels(display.get(), *window, apply_button,
                        [](const screen::Pixels& now) { return screen::painted(now); });
    ASSERT_TRUE(idle_apply);

    // A whole number: the button takes it.
    ASSERT_TRUE(click(dpi_x, dpi_y)) << test::file_text(tool_log);
    ASSERT_TRUE(
        run_tool({"key", "ctrl+a", "BackSpace", "type", "--delay", "60", "1700"}, tool_log));
    ASSERT_TRUE(
        wait_for_pixels(display.get(), *window, apply_button,
                        [&](const screen::Pixels& now) { return now.rgb != idle_apply->rgb; }))
        << "1700 does not make the button usable";
    // The button's colour eases in (0.15 s): its fill is read once it has
    // stayed the same for longer than that.
    std::vector<std::uint32_t> before;
    auto since = std::chrono::steady_clock::now();
    const auto ready_apply =
        wait_for_pixels(display.get(), *window, apply_button, [&](const screen::Pixels& now) {
            const auto at = std::chrono::steady_clock::now();
            if (now.rgb != before) {
                before = now.rgb;
                since = at;
                return false;
            }
            return at - since > std::chrono::milliseconds(400);
        });
    ASSERT_TRUE(ready_apply) << "the usable button does not settle";
    const auto valid_notes = screen::capture(display.get(), *window, box_notes);
    ASSERT_TRUE(valid_notes);

    // "1,5": the box says why under itself, and the button looks as it does
    // with nothing to apply.
    ASSERT_TRUE(run_tool({"key", "ctrl+a", "BackSpace", "type", "--delay", "60", "1,5"}, tool_log));
    EXPECT_TRUE(wait_for_pixels(display.get(), *window, box_notes, [&](const screen::Pixels& now) {
        return now.rgb != valid_notes->rgb;
    })) << "no error line under the box";
    // No pixel of the usable button's fill is left where the button can be.
    const std::uint32_t usable = fill_colour(*ready_apply);
    EXPECT_TRUE(wait_for_pixels(display.get(), *window, apply_band, [&](const screen::Pixels& now) {
        return screen::painted(now) && std::ranges::count(now.rgb, usable) == 0;
    })) << "the button still offers to apply 1,5";

    // Enter and the button are both refused; the box still holds "1,5", so
    // taking its last two characters back and typing "700" gives 1700, the
    // first and only setting the page sends.
    ASSERT_TRUE(run_tool({"key", "Return"}, tool_log));
    ASSERT_TRUE(click(apply_button.x + apply_button.width / 2, refused_apply_y));
    ASSERT_TRUE(click(dpi_x, dpi_y)) << test::file_text(tool_log);
    ASSERT_TRUE(run_tool({"key", "End", "BackSpace", "BackSpace", "type", "--delay", "60", "700"},
                         tool_log));
    ASSERT_TRUE(run_tool({"key", "Return"}, tool_log));
    ASSERT_TRUE(test::wait_for_text(log, "\"op\":\"device_apply\"", std::chrono::seconds(60)))
        << posted_calls(log);
    const std::string calls = posted_calls(log);
    const auto first = calls.find("\"op\":\"device_apply\"");
    EXPECT_EQ(calls.find("\"op\":\"device_apply\"", first + 1), std::string::npos) << calls;
    const std::string sent = calls.substr(first, calls.find('\n', first) - first);
    EXPECT_NE(sent.find("\"dpi\":1700"), std::string::npos) << sent;
}

}  // namespace
}  // namespace kelvane::desktop
