// How fast the real window shows its page, against the engine's own start:
// starts Kelvane (on the demonstration configuration served by glissor-sim)
// and a bare WebKitGTK web view showing a one-line page, interleaved, each
// under the benchmark's own Xvfb, and times each from exec to the first
// captured frame that shows the page (read from the pixels). Prints every
// start, the medians and their ratio.
//
//   dbus-run-session -- build-release/bin/bench_window [--starts N] [--busy N] [--kelvane PATH]
//
// --busy N runs N busy loops beside the starts (a loaded machine); --kelvane
// times another build of the program. One start of each comes first and is
// not counted: it fills the font, shader and web caches a user's start finds.

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "page_pixels.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kelvane::test::ChildProcess;
using kelvane::test::Environment;
using kelvane::test::TempFolder;

constexpr auto start_limit = 120s;

struct Options {
    int starts = 7;
    int busy = 0;
    std::string kelvane = kelvane::test::program_path("kelvane");
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--starts") {
            options.starts = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--busy") {
            options.busy = std::max(0, std::atoi(argv[i + 1]));
        } else if (name == "--kelvane") {
            options.kelvane = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    return options;
}

struct XClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// One program to start: its window's title, and where its page shows.
struct Subject {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    const char* title;
    kelvane::screen::Region page;
};

// Milliseconds from exec to the first frame showing the page; nothing when
// it did not show within the limit.
std::optional<double> time_start(Display* display, const Subject& subject, const Environment& env,
                                 const std::filesystem::path& log) {
    const auto started = Clock::now();
    ChildProcess child(subject.program, subject.args, env, log);
    std::optional<Window> window;
    while (Clock::now() - started < start_limit) {
        if (!window) {
            window = kelvane::screen::find_window(display, child.pid(), subject.title);
        }
        if (window) {
            const auto pixels = kelvane::screen::capture(display, *window, subject.page);
            if (pixels && kelvane::screen::painted(*pixels)) {
                return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string shown(const std::optional<double>& ms) {
    return ms ? std::to_string(static_cast<long>(*ms)) + " ms" : "not shown in 120 s";
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: bench_window [--starts N] [--busy N] [--kelvane PATH]\n");
        return 2;
    }
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        std::fprintf(stderr, "bench_window: run it inside dbus-run-session, as a desktop would\n");
        return 2;
    }
    const TempFolder folder;
    ChildProcess xvfb("/usr/bin/Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {},
                      folder.path() / "xvfb.txt", kelvane::test::Stop::terminate);
    const auto number = xvfb.read_line(30s);
    if (!number) {
        std::fprintf(stderr, "bench_window: Xvfb did not start\n");
        return 1;
    }
    const std::string display_name = ":" + *number;
    const std::unique_ptr<Display, XClose> display(XOpenDisplay(display_name.c_str()));
    if (!display) {
        std::fprintf(stderr, "bench_window: cannot open %s\n", display_name.c_str());
        return 1;
    }

    Environment env = kelvane::test::isolated_environment(folder);
    env.set["DISPLAY"] = display_name;
    env.set["XDG_CACHE_HOME"] = (folder.path() / "cache").string();
    env.set["XDG_DATA_HOME"] = (folder.path() / "share").string();
    env.unset = {"KELVANE_TRACE", "WAYLAND_DISPLAY"};

    const auto image = folder.path() / "demo.image";
    if (kelvane::test::run(kelvane::test::program_path("kelvane-demo-image"), {image.string()})
            .exit_code != 0) {
        std::fprintf(stderr, "bench_window: kelvane-demo-image failed\n");
        return 1;
    }
    ChildProcess driver(kelvane::test::program_path("glissor-sim"), {"serve", "--image", image},
                        env, folder.path() / "driver.txt", kelvane::test::Stop::terminate);
    if (!driver.read_line(30s).value_or("").starts_with("glissor-sim: serving")) {
        std::fprintf(stderr, "bench_window: glissor-sim did not start\n");
        return 1;
    }

    const auto page = folder.path() / "page.html";
    std::ofstream(page) << "<!doctype html><meta charset=\"utf-8\"><p>Kelvane</p>\n";
    const std::vector<Subject> subjects{
        {"kelvane", options->kelvane, {}, "Kelvane", kelvane::screen::title_region},
        {"bare web view",
         kelvane::test::program_path("bench_window_bare_view"),
         {page.string()},
         "Bare web view",
         {0, 0, 400, 60}},
    };

    std::atomic<bool> stop = false;
    std::vector<std::jthread> loops;
    for (int i = 0; i < options->busy; ++i) {
        loops.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                spin = spin + 1;
            }
        });
    }

    std::printf("exec to the first frame showing the page, %s, %d busy loops, %d starts each\n",
                options->kelvane.c_str(), options->busy, options->starts);
    std::vector<std::vector<double>> times(subjects.size());
    bool complete = true;
    for (int start = 0; start <= options->starts; ++start) {
        std::printf(start == 0 ? "warm-up:" : "start %d:", start);
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const auto ms = time_start(display.get(), subjects[i], env,
                                       folder.path() / (subjects[i].name + ".txt"));
            std::printf("  %s %s", subjects[i].name.c_str(), shown(ms).c_str());
            if (start > 0) {
                if (ms) {
                    times[i].push_back(*ms);
                } else {
                    complete = false;
                }
            }
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    stop = true;
    if (!complete || times[0].empty() || times[1].empty()) {
        std::printf("some starts never showed their page\n");
        return 1;
    }
    const double kelvane_median = median(times[0]);
    const double bare_median = median(times[1]);
    std::printf("median: kelvane %.0f ms, bare web view %.0f ms, ratio %.2f\n", kelvane_median,
                bare_median, kelvane_median / bare_median);
    return 0;
}
