// Raw mouse input during a calibration pass: the native cost of one message
// (the message hook with the real core behind it), and the messages per
// second that pass through kelvane-headless end to end. A fast mouse sends
// 8,000 messages a second; the target is 100,000 end to end, so motion never
// queues up behind the page.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core.hpp"
#include "desktop/call_bridge.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace kelvane::desktop;
using namespace kelvane::test;
using Clock = std::chrono::steady_clock;

// Messages per end-to-end run.
constexpr int burst = 100'000;

class BenchPlatform final : public Platform {
  public:
    void run_script(const std::string& script) override { last_script = script; }
    kelvane::Status register_raw_input(bool) override { return {}; }
    kelvane::Result<std::string> identify_mouse(std::uint64_t) override { return "Bench mouse"; }
    void exit_loop(int) override {}

    std::string last_script;
};

std::string call(int id, const std::string& op,
                 const nlohmann::json& args = nlohmann::json::object()) {
    return nlohmann::json{{"id", id}, {"op", op}, {"args", args}}.dump();
}

double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The stand-in driver for the processed-mouse case, in its own folder.
struct Driver {
    TempFolder folder{TempFolder::Env::isolated};
    std::optional<ChildProcess> sim;

    explicit Driver(bool serve) {
        if (serve) {
            sim.emplace(program_path("glissor-sim"), std::vector<std::string>{"serve"},
                        Environment{}, folder.path() / "sim.txt");
            (void)sim->read_line();
        }
    }
};

// One message through the hook while a pass is armed: the state lock, the
// mouse (resolved on its first message) and the conversion to sensor counts.
void RawMessageDuringPass(benchmark::State& state) {
    const Driver driver(state.range(0) != 0);
    BenchPlatform platform;
    // The event loop: calls come back to the bridge as events.
    std::vector<AppEvent> events;
    CallBridge bridge(platform, std::make_shared<GuardedState>(kelvane::app::make_core()),
                      [&events](AppEvent event) {
                          events.push_back(std::move(event));
                          return true;
                      });
    auto page = [&](const std::string& text) {
        bridge.on_page_message(text);
        for (auto& event : std::exchange(events, {})) {
            bridge.handle_event(std::move(event));
        }
    };
    page(call(1, "init"));
    page(call(2, "cal_start", {{"slot", 0}}));
    if (!bridge.raw_input_on()) {
        state.SkipWithError(platform.last_script.c_str());
        return;
    }
    RawMouseMessage message;
    message.raw_input = true;
    message.foreground = true;
    message.handle = 3;
    message.y = 1;
    for (auto _ : state) {
        message.x = 2 + static_cast<std::int32_t>(state.iterations() & 1);
        benchmark::DoNotOptimize(bridge.message_hook(message));
    }
    // Enough motion makes an accepted pass: every message counted.
    page(call(3, "cal_end"));
    if (state.iterations() >= 100 &&
        platform.last_script.find("\"ok\":true") == std::string::npos) {
        state.SkipWithError(platform.last_script.c_str());
    }
}
BENCHMARK(RawMessageDuringPass)->Arg(0)->Arg(1)->ArgName("driver");

// 100,000 `raw` lines through the headless host during one pass, timed from
// the first line written to the pass's result: alternating (1, 0) and (1, 1)
// make an angle of atan(1/2) only when every message counted.
void HeadlessRawThroughput(benchmark::State& state) {
    const TempFolder folder;
    const Environment env = isolated_environment(folder);
    std::string lines;
    for (int i = 0; i < burst; ++i) {
        lines += nlohmann::json{{"raw",
                                 {{"handle", 5},
                                  {"id", "Bench mouse"},
                                  {"x", 1},
                                  {"y", i % 2},
                                  {"extra", 0},
                                  {"absolute", false},
                                  {"foreground", true}}}}
                     .dump();
        if (i + 1 < burst) {
            lines += '\n';
        }
    }
    const double expected = std::atan2(0.5, 1.0) * 180.0 / 3.141592653589793;
    double rate = 0;
    double cpu_rate = 0;
    for (auto _ : state) {
        ChildProcess host(program_path("kelvane-headless"), {}, env, folder.path() / "stderr");
        auto post = [&](const std::string& text) {
            host.write_line(nlohmann::json{{"post", text}}.dump());
        };
        auto reply = [&](int id) -> std::optional<nlohmann::json> {
            while (auto line = host.read_line(std::chrono::seconds(120))) {
                const auto event = nlohmann::json::parse(*line, nullptr, false);
                if (!event.contains("script")) {
                    continue;
                }
                std::string script = event["script"];
                const auto open = script.find('(');
                const auto body = nlohmann::json::parse(
                    script.substr(open + 1, script.size() - open - 2), nullptr, false);
                if (body.value("id", 0) == id) {
                    return body;
                }
            }
            return std::nullopt;
        };
        post(call(1, "init"));
        post(call(2, "cal_start", {{"slot", 0}}));
        if (!reply(1) || !reply(2)) {
            state.SkipWithError("no reply to init or cal_start");
            break;
        }
        const auto started = Clock::now();
        host.write_line(lines);
        post(call(3, "cal_end"));
        const auto result = reply(3);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        rate = burst / seconds;
        if (!result || !(*result)["ok"].get<bool>() ||
            std::abs((*result)["data"]["angles"][0].get<double>() - expected) > 1e-9) {
            state.SkipWithError("the pass did not count every message");
            break;
        }
        host.close_input();
        const double before = children_cpu_seconds();
        (void)host.wait();
        // The whole run's CPU time of the host, start-up included: what the
        // rate would be on an idle machine, at worst.
        cpu_rate = burst / (children_cpu_seconds() - before);
    }
    state.counters["messages_per_s"] = rate;
    state.counters["messages_per_host_cpu_s"] = cpu_rate;
}
BENCHMARK(HeadlessRawThroughput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
