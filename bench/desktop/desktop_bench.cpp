// The shell's speed: a call's round trip through kelvane-headless (input line
// to output line) and the window's cold start to its first `init` reply.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/edits.hpp"
#include "support/temp_folder.hpp"
#include "wire/encode.hpp"

namespace {

// Takes its samples by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values (four samples: index 2), and no samples give 0, as when the first
// cold start fails.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Clock = std::chrono::steady_clock;

using namespace kelvane::test;

// One natural-curve edit as the page sends it for the response plot.
std::string response_curve_line() {
    // Spliced as text because the edit is already encoded JSON. The dump below then escapes the
    // whole call as one string inside "post".
    const std::string call = R"({"id":7,"op":"response_curve","args":{"slot":0,"edit":)" +
                             kelvane::wire::encode(natural_edit()).text + R"(,"range":50}})";
    return nlohmann::json{{"post", call}}.dump();
}

void HeadlessRoundTrip(benchmark::State& state) {
    const TempFolder folder;
    const Environment env = isolated_environment(folder);
    // One host serves the whole loop, so its start-up stays out of the samples.
    ChildProcess host(program_path("kelvane-headless"), {}, env, folder.path() / "stderr");
    const std::string line = response_curve_line();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto sent = Clock::now();
        host.write_line(line);
        // The next request waits for this line, so the figure is latency with one call in flight,
        // not throughput.
        const auto reply = host.read_line();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        if (!reply || reply->find("\"script\"") == std::string::npos) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.counters["median_us"] = median(micros);
}
BENCHMARK(HeadlessRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void WindowColdStart(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display (xvfb-run)");
        return;
    }
    // One data folder for every start, as on a user's machine after the first.
    const TempFolder folder;
    std::vector<double> millis;
    for (auto _ : state) {
        Environment env = isolated_environment(folder);
        env.set.emplace("KELVANE_TRACE", std::string("1"));
        const auto log = folder.path() / "stderr";
        const auto started = Clock::now();
        ChildProcess kelvane(program_path("kelvane"), {}, env, log);
        // The clock runs until this marker is seen in the log; a start that hangs ends the
        // benchmark after 30 seconds.
        if (!wait_for_text(log, "kelvane: script-done", std::chrono::seconds(30))) {
            state.SkipWithError("no init reply");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // Set by hand so that preparing the environment and tearing down the child, which happens
        // at the end of the loop body, don't count.
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000);
    }
    state.counters["median_ms"] = median(millis);
}
// Nine starts give a true middle sample, index 4 after sorting.
BENCHMARK(WindowColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
