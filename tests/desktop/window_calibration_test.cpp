// A whole calibration series in the real window under X (Xvfb in the test
// runs): the page's record key is the space bar, held with xdotool, and the
// motion is real XInput2 raw motion from relative pointer moves. The
// stand-in driver serves its default configuration. Every step waits on what
// the page shows or sends, so a loaded machine only makes it slower.

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Status) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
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

// One pass: this many relative moves of (step_x, step_y), mirrored through
// the centre on the passes that go left (a turned grip drifts the other way
// when the hand comes back).
constexpr int steps_per_pass = 6;
constexpr int step_x = 20;
constexpr int step_y = 1;
constexpr int passes = 5;

// Where the rail's "Калибровка" button sits in the 1320 px wide window.
constexpr int nav_cal_x = 100;
constexpr int nav_cal_y = 196;

// Where the calibration page shows a refused pass's text and the box naming
// its mouse, under the record button, in that window.
constexpr screen::Region refusal_region{290, 675, 580, 160};

// Windows of an earlier window's process may vanish while they are looked
// at; such an error is no failure of this test.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The calibration's own rules, applied to the motion this test sends: the
// angle of each pass seen in the arrow's direction, the median, and the
// correction that turns it back, rounded to 0.1 with halves away from zero.
double expected_correction() {
    std::vector<double> angles;
    for (int pass = 0; pass < passes; ++pass) {
        const int sign = pass % 2 == 0 ? 1 : -1;
        const double sum_x = sign * steps_per_pass * step_x;
        const double sum_y = sign * steps_per_pass * step_y;
        angles.push_back(std::atan2(sign * sum_y, sign * sum_x) * 180.0 / std::numbers::pi);
    }
    std::ranges::sort(angles);
    return std::round(-10.0 * angles[2]) / 10.0;
}

// KELVANE_TRACE's report on standard error: what the page posted and the
// replies run in it.
class Trace {
  public:
    explicit Trace(std::filesystem::path file) : file_(std::move(file)) {}

    // Ids of the calls `op` the page has posted so far, in order.
    [[nodiscard]] std::vector<int> posted(const std::string& op) const {
        const std::regex call("kelvane: message \\{\"id\":(\\d+),\"op\":\"" + op + "\"");
        std::vector<int> ids;
        std::istringstream lines(test::file_text(file_));
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (std::regex_search(line, match, call)) {
                ids.push_back(std::stoi(match[1].str()));
            }
        }
        return ids;
    }

    // The reply script of call `id`, once it has been run in the page.
    [[nodiscard]] std::optional<std::string> reply(int id) const {
        const std::string marker = "\"id\":" + std::to_string(id) + ",\"ok\":";
        std::istringstream lines(test::file_text(file_));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("kelvane: script window.kelvaneReply") &&
                line.find(marker) != std::string::npos) {
                return line;
            }
        }
        return std::nullopt;
    }

    // Waits for a call `op` beyond the first `known` ones; its id.
    [[nodiscard]] std::optional<int> next_call(const std::string& op, std::size_t known,
                                               std::chrono::milliseconds span) const {
        for (auto end = std::chrono::steady_clock::now() + span;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            if (const auto ids = posted(op); ids.size() > known) {
                return ids[known];
            }
        }
        return std::nullopt;
    }

    // Every reply sent so far has run in the page (they run in order).
    [[nodiscard]] bool replies_ran(std::chrono::milliseconds span) const {
        for (auto end = std::chrono::steady_clock::now() + span;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            std::size_t sent = 0;
            std::size_t ran = 0;
            std::istringstream lines(test::file_text(file_));
            for (std::string line; std::getline(lines, line);) {
                sent += line.starts_with("kelvane: script window.kelvaneReply") ? 1 : 0;
                ran += line.starts_with("kelvane: script-done") ||
                               line.starts_with("kelvane: script-failed")
                           ? 1
                           : 0;
            }
            if (ran >= sent) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] std::optional<std::string> wait_reply(int id) const {
        for (auto end = std::chrono::steady_clock::now() + 120s;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            if (auto line = reply(id)) {
                return line;
            }
        }
        return std::nullopt;
    }

  private:
    std::filesystem::path file_;
};

std::optional<double> number_after(const std::string& text, const std::string& key) {
    const auto at = text.find("\"" + key + "\":");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string rest = text.substr(at + key.size() + 3);
    if (rest.starts_with("null")) {
        return std::nullopt;
    }
    return std::stod(rest);
}

class WindowCalibrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (run the tests through ./test.sh or xvfb-run)";
        }
        if (!run("command -v xdotool >/dev/null")) {
            GTEST_SKIP() << "needs xdotool";
        }
        display = testing::open_display();
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(&ignore_x_error);
    }

    void TearDown() override {
        // A key left down would leak into the next test on this server.
        if (display) {
            (void)run("xdotool keyup space");
        }
    }

    std::optional<Window> wait_for_window(pid_t pid) {
        for (auto deadline = std::chrono::steady_clock::now() + 120s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
            if (auto windows = testing::process_windows(display.get(), pid); !windows.empty()) {
                return windows.back();
            }
        }
        return std::nullopt;
    }

    // No window manager runs, so nothing hands the window the focus: set the
    // X input focus on it as a window manager would, and wait until the
    // server reports it there. The pointer is parked inside the window too,
    // so even a server that falls back to pointer-root focus keeps it ours.
    bool give_focus(Window window, int inside_x, int inside_y) {
        if (!run("xdotool mousemove --sync " + std::to_string(inside_x) + " " +
                 std::to_string(inside_y))) {
            return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            XSetInputFocus(display.get(), window, RevertToParent, CurrentTime);
            XSync(display.get(), False);
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(display.get(), &focused, &revert);
            if (focused == window) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    bool title_changes(Window window, const screen::Pixels& before,
                       std::chrono::milliseconds span) {
        for (auto end = std::chrono::steady_clock::now() + span;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(25ms)) {
            const auto now = screen::capture(display.get(), window, screen::title_region);
            if (now && now->rgb != before.rgb && screen::painted(*now)) {
                return true;
            }
        }
        return false;
    }

    // Starts the stand-in driver (serving `driver_args`) and the window,
    // waits for the editor with the driver's state, and opens the
    // calibration page with the pointer parked in the window's middle.
    void open_calibration(const std::vector<std::string>& driver_args) {
        env = test::isolated_environment(folder);
        env.set["KELVANE_TRACE"] = "1";
        env.set["LC_ALL"] = "C.UTF-8";
        env.set["ASAN_OPTIONS"] = "detect_leaks=0";
        driver.emplace(test::program_path("glissor-sim"), driver_args, env,
                       folder.path() / "driver.txt");
        ASSERT_TRUE(driver->read_line(30s).value_or("").starts_with("glissor-sim: serving"));

        kelvane.emplace(test::program_path("kelvane"), std::vector<std::string>{}, env, log);
        window = wait_for_window(kelvane->pid());
        ASSERT_TRUE(window);
        const auto init = trace.next_call("init", 0, 120s);
        ASSERT_TRUE(init) << test::file_text(log);
        const auto ready = trace.wait_reply(*init);
        ASSERT_TRUE(ready && ready->find("\"kind\":\"ready\"") != std::string::npos)
            << test::file_text(log);
        // The editor is on screen with the driver's state before the rail is used.
        ASSERT_TRUE(screen::wait_for_editor(display.get(), *window, 120s))
            << "the window does not show the editor";
        const auto editor_title = screen::capture(display.get(), *window, screen::title_region);
        ASSERT_TRUE(editor_title);

        Window child = 0;
        XTranslateCoordinates(display.get(), *window, DefaultRootWindow(display.get()), 0, 0, &left,
                              &top, &child);
        XGetWindowAttributes(display.get(), *window, &attributes);
        ASSERT_TRUE(give_focus(*window, left + attributes.width / 2, top + attributes.height / 2));
        ASSERT_TRUE(run("xdotool mousemove --sync " + std::to_string(left + nav_cal_x) + " " +
                        std::to_string(top + nav_cal_y) + " click 1"));
        // The page's title changes when the calibration page is shown.
        ASSERT_TRUE(title_changes(*window, *editor_title, 120s))
            << "the calibration page is not shown";
        // Back to the middle, so the strokes stay inside the window.
        ASSERT_TRUE(give_focus(*window, left + attributes.width / 2, top + attributes.height / 2));
    }

    // One pass held with the space bar, its motion `sign` times this test's
    // stroke: the reply to its end, or nothing when the page took no press
    // (the caller tries again).
    std::optional<std::string> hold_pass(int sign) {
        // The page starts a pass on the key press once it shows the
        // calibration page and the record key is free; until then a press
        // starts nothing, and is tried again.
        // The page takes the key once it has run every reply it was sent.
        EXPECT_TRUE(trace.replies_ran(120s)) << test::file_text(log);
        const std::size_t starts = trace.posted("cal_start").size();
        const std::size_t ends = trace.posted("cal_end").size();
        EXPECT_TRUE(run("xdotool keydown space"));
        const auto start = trace.next_call("cal_start", starts, 10s);
        if (!start) {
            EXPECT_TRUE(run("xdotool keyup space"));
            return std::nullopt;
        }
        const auto armed = trace.wait_reply(*start);
        EXPECT_TRUE(armed && armed->find("\"ok\":true") != std::string::npos)
            << test::file_text(log);
        for (int step = 0; step < steps_per_pass; ++step) {
            EXPECT_TRUE(run("xdotool mousemove_relative -- " + std::to_string(sign * step_x) + " " +
                            std::to_string(sign * step_y)));
        }
        EXPECT_TRUE(run("xdotool keyup space"));
        const auto end = trace.next_call("cal_end", ends, 60s);
        EXPECT_TRUE(end) << test::file_text(log);
        if (!end) {
            return std::nullopt;
        }
        auto measured = trace.wait_reply(*end);
        EXPECT_TRUE(measured) << test::file_text(log);
        return measured;
    }

    void close_window() {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = *window;
        close.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display.get(), *window, False, NoEventMask, &close);
        XFlush(display.get());
        EXPECT_EQ(kelvane->wait(), 0) << test::file_text(log);
    }

    testing::DisplayHandle display;
    const TempFolder folder;
    const std::filesystem::path log = folder.path() / "stderr.txt";
    const Trace trace{log};
    Environment env;
    std::optional<ChildProcess> driver;
    std::optional<ChildProcess> kelvane;
    std::optional<Window> window;
    int left = 0;
    int top = 0;
    XWindowAttributes attributes{};
};

TEST_F(WindowCalibrationTest, FivePassesHeldWithSpaceGiveTheCorrectionOfTheirMotion) {
    // The stand-in driver's default configuration: no device records.
    open_calibration({"serve"});
    ASSERT_FALSE(HasFatalFailure());

    std::string last_series;
    int accepted = 0;
    for (int attempt = 0; attempt < 3 * passes && accepted < passes; ++attempt) {
        const auto measured = hold_pass(accepted % 2 == 0 ? 1 : -1);
        ASSERT_FALSE(HasFailure()) << test::file_text(log);
        if (!measured) {
            continue;
        }
        ASSERT_NE(measured->find("\"ok\":true"), std::string::npos)
            << "pass " << accepted + 1 << ": " << *measured;
        last_series = *measured;
        ++accepted;
        // The page asks for the raw-count state after every result; the next
        // press waits for that, as a person would.
        if (const auto source = trace.next_call("cal_source", accepted - 1, 60s)) {
            (void)trace.wait_reply(*source);
        }
    }
    ASSERT_EQ(accepted, passes) << test::file_text(log);

    const double per_pass = std::atan2(static_cast<double>(step_y), static_cast<double>(step_x)) *
                            180.0 / std::numbers::pi;
    std::istringstream angles(last_series.substr(last_series.find("\"angles\":[") + 10));
    for (int pass = 0; pass < passes; ++pass) {
        double angle = 0;
        char separator = 0;
        angles >> angle >> separator;
        EXPECT_NEAR(angle, per_pass, 1e-9) << "pass " << pass + 1;
    }
    const auto correction = number_after(last_series, "correction");
    ASSERT_TRUE(correction) << last_series;
    EXPECT_DOUBLE_EQ(*correction, expected_correction());
    EXPECT_EQ(number_after(last_series, "spread"), 0.0);

    close_window();
}

TEST_F(WindowCalibrationTest, APassFromAMouseOnAnotherDriverProfileNamesTheMouseAndItsProfile) {
    // The demonstration configuration: the pointer xdotool moves ("Virtual
    // core XTEST pointer") is the mouse "Демонстрационная мышь" on the
    // driver profile "Игровой", while the editor starts on "default".
    const auto image = folder.path() / "demo.image";
    ASSERT_EQ(test::run(test::program_path("kelvane-demo-image"), {image.string()}).exit_code, 0);
    open_calibration({"serve", "--image", image.string()});
    ASSERT_FALSE(HasFatalFailure());
    const auto before = screen::capture(display.get(), *window, refusal_region);
    ASSERT_TRUE(before);

    std::optional<std::string> refused;
    for (int attempt = 0; attempt < 3 && !refused; ++attempt) {
        refused = hold_pass(1);
        ASSERT_FALSE(HasFailure()) << test::file_text(log);
    }
    ASSERT_TRUE(refused) << test::file_text(log);
    EXPECT_NE(refused->find("\"ok\":false"), std::string::npos) << *refused;
    EXPECT_NE(refused->find("У мыши другой профиль драйвера. Выберите его в редакторе и "
                            "начните серию заново."),
              std::string::npos)
        << *refused;
    // The page then reads the mouse and its profile from the calibration's
    // state, and shows them in a box of their own.
    const auto state = trace.next_call("cal_state", 0, 60s);
    ASSERT_TRUE(state) << test::file_text(log);
    std::optional<std::string> named;
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !named && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms)) {
        for (const int id : trace.posted("cal_state")) {
            if (auto line = trace.reply(id);
                line && line->find("\"refused\":{") != std::string::npos) {
                named = line;
            }
        }
    }
    ASSERT_TRUE(named) << test::file_text(log);
    EXPECT_NE(named->find("\"refused\":{\"device\":0,\"id\":\"Virtual core XTEST "
                          "pointer\",\"name\":\"Демонстрационная мышь\",\"profile\":1}"),
              std::string::npos)
        << *named;
    EXPECT_TRUE(trace.replies_ran(60s));
    bool shown = false;
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !shown && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(25ms)) {
        const auto now = screen::capture(display.get(), *window, refusal_region);
        shown = now && now->rgb != before->rgb && screen::painted(*now);
    }
    EXPECT_TRUE(shown) << "the refusal is not shown";
    close_window();
}

}  // namespace
}  // namespace kelvane::desktop
