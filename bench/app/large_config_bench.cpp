// Large driver configurations end to end: the real kelvane-headless against
// the real glissor-sim serving an image of 1, 16 or 64 MiB. Per size: `init`,
// `apply` and then `refresh` wall and CPU time of the host, its peak memory
// (VmHWM) per operation, and how long `apply` holds the driver's write lock.
//
// The lock probe reads /proc/locks every millisecond and looks for a flock
// on the lock file's inode. It never takes the lock itself, so the host's
// behaviour is exactly what it is without the probe; the hold time it sees
// is exact to about a millisecond.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/child_process.hpp"
#include "support/edits.hpp"
#include "support/image_builder.hpp"
#include "wire/encode.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kelvane::test;
namespace ax = kelvane::layout::axis;
namespace prof = kelvane::layout::profile;
namespace dev = kelvane::driver::image_layout::device;

std::u16string units(std::uint32_t number) {
    const std::string digits = std::to_string(number);
    return {digits.begin(), digits.end()};
}

// A configuration of about `mebibytes` MiB (never above the driver's limit),
// described for the tests' image builder: profiles with distinct names,
// every other one a lookup table of 200 points, the rest in the other curve
// modes with default settings, and one device per eight profiles.
kelvane::driver::ConfigImage large_image(std::size_t mebibytes) {
    using kelvane::layout::device_size;
    using kelvane::layout::header_size;
    using kelvane::layout::profile_size;
    const std::uint64_t budget =
        std::min<std::uint64_t>(mebibytes << 20, kelvane::layout::image_limit) - header_size;
    const auto profiles = static_cast<std::uint32_t>(budget / (profile_size + device_size / 8.0));
    const auto devices =
        static_cast<std::uint32_t>((budget - profiles * profile_size) / device_size);

    constexpr std::int32_t other_modes[] = {0, 1, 2, 3, 4, 6};
    kelvane::test::ImageSpec spec;
    spec.profiles.reserve(profiles);
    for (std::uint32_t k = 0; k < profiles; ++k) {
        const auto table = [k](std::span<std::uint8_t> record) {
            const auto x = record.subspan(prof::x, ax::size);
            constexpr std::int32_t points = 200;
            kelvane::bytes::store<std::int32_t>(x, ax::mode, 5);
            kelvane::bytes::store<std::int32_t>(x, ax::data_size, 2 * points);
            for (std::int32_t p = 0; p < points; ++p) {
                const float input =
                    0.37f * static_cast<float>(p + 1) + 0.001f * static_cast<float>(k % 97);
                kelvane::bytes::store<float>(x, ax::data + 8 * p, input);
                kelvane::bytes::store<float>(x, ax::data + 8 * p + 4, input * 1.13f);
            }
        };
        const auto other = [k, &other_modes](std::span<std::uint8_t> record) {
            kelvane::bytes::store<std::int32_t>(record.subspan(prof::x, ax::size), ax::mode,
                                                other_modes[(k / 2) % 6]);
        };
        spec.profiles.push_back({.name = u"Профиль " + units(k),
                                 .edit = k % 2 == 1 ? kelvane::test::ProfileEdit(table)
                                                    : kelvane::test::ProfileEdit(other)});
    }
    spec.devices.reserve(devices);
    for (std::uint32_t k = 0; k < devices; ++k) {
        spec.devices.push_back({.name = u"Мышь \"" + units(k) + u"\"",
                                .id = u"HID\\VID_1234&PID_" + units(k),
                                .profile = u"Профиль " + units(k * 8)});
    }
    return kelvane::test::build_image(spec);
}

// A host input line posting `call` as the page does.
std::string post(const std::string& call) {
    return nlohmann::json{{"post", call}}.dump();
}

// A 64 MiB configuration's reply may take long on a loaded machine.
constexpr std::chrono::minutes reply_wait{5};

std::string status_field(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return {};
}

double peak_mib(pid_t pid) {
    return std::strtod(status_field(pid, "VmHWM").c_str(), nullptr) / 1024;
}

// Starts a new peak: VmHWM becomes the current resident size.
void reset_peak(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14 || k == 15) {  // utime, stime
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Watches /proc/locks for a flock on one inode; the first and last moment
// it was seen held.
class LockProbe {
  public:
    explicit LockProbe(ino_t inode) : needle_(inode_field(inode)), thread_([this] { run(); }) {}
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;
    ~LockProbe() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    [[nodiscard]] double held_seconds() const {
        return first_ ? std::chrono::duration<double>(last_ - *first_).count() : 0;
    }

  private:
    // How /proc/locks ends the device:inode field of the file.
    static std::string inode_field(ino_t inode) {
        std::string field(1, ':');
        field += std::to_string(inode);
        field += ' ';
        return field;
    }

    void run() {
        while (!stop_) {
            std::ifstream in("/proc/locks");
            std::string line;
            bool held = false;
            while (std::getline(in, line)) {
                held = held || (line.find("FLOCK") != std::string::npos &&
                                line.find(needle_) != std::string::npos);
            }
            const auto now = Clock::now();
            if (held) {
                if (!first_) {
                    first_ = now;
                }
                last_ = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string needle_;
    std::atomic<bool> stop_{false};
    std::optional<Clock::time_point> first_;
    Clock::time_point last_;
    std::thread thread_;
};

std::string call(int id, const std::string& op, const std::string& args) {
    return R"({"id":)" + std::to_string(id) + R"(,"op":")" + op + R"(","args":)" + args + "}";
}

// A natural curve for the first profile, as the page sends it.
std::string apply_args() {
    kelvane::model::Edit edit = natural_edit();
    edit.sensitivity = 1.2;
    return R"({"slot":0,"edit":)" + kelvane::wire::encode(edit).text + "}";
}

bool succeeded(const std::optional<std::string>& line, int id) {
    const std::string tail = "\\\"id\\\":" + std::to_string(id) + ",\\\"ok\\\":true})\"}";
    return line && line->ends_with(tail);
}

struct Figures {
    std::vector<double> init_s, init_cpu, init_peak, apply_s, apply_cpu, apply_peak, lock_s,
        sim_cpu, reply_mb, refresh_s, refresh_cpu, refresh_peak;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void LargeConfig(benchmark::State& state) {
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const TempFolder folder;
    const auto image_file = folder.path() / "image.bin";
    const auto image = large_image(mebibytes);
    std::ofstream(image_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    const double image_mib = static_cast<double>(image.size()) / (1 << 20);
    // For profiling by hand: LARGE_CONFIG_IMAGES=DIR keeps a copy of each image.
    if (const char* keep = std::getenv("LARGE_CONFIG_IMAGES")) {
        std::filesystem::copy_file(
            image_file,
            std::filesystem::path(keep) / ("large-" + std::to_string(mebibytes) + ".bin"),
            std::filesystem::copy_options::overwrite_existing);
    }

    const std::string runtime = folder.path().string();
    const Environment host_env{
        .set = {{"XDG_RUNTIME_DIR", runtime}, {"LOCALAPPDATA", (folder.path() / "data").string()}},
        .unset = {}};
    // Made here so the probe knows its inode; the host opens the same file.
    const auto lock_file = folder.path() / "Kelvane.Write.1.7.0.lock";
    ::close(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    struct stat lock_stat {};
    ::stat(lock_file.c_str(), &lock_stat);

    Figures figures;
    for (auto _ : state) {
        // A fresh driver and host per round: every round reads and writes
        // the same large image.
        ChildProcess sim(program_path("glissor-sim"), {"serve", "--image", image_file.string()},
                         Environment{.set = {{"XDG_RUNTIME_DIR", runtime}}, .unset = {}},
                         folder.path() / "sim.txt");
        if (!sim.read_line(std::chrono::seconds(60))) {
            state.SkipWithError("glissor-sim did not start");
            break;
        }
        ChildProcess host(program_path("kelvane-headless"), {}, host_env);

        double cpu = cpu_seconds(host.pid());
        auto started = Clock::now();
        host.write_line(post(call(1, "init", "{}")));
        const auto init = host.read_line(reply_wait);
        figures.init_s.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        figures.init_cpu.push_back(cpu_seconds(host.pid()) - cpu);
        figures.init_peak.push_back(peak_mib(host.pid()));
        if (!succeeded(init, 1) || init->find("\"kind\\\":\\\"ready") == std::string::npos) {
            state.SkipWithError("init failed");
            break;
        }
        figures.reply_mb.push_back(static_cast<double>(init->size()) / 1e6);

        reset_peak(host.pid());
        cpu = cpu_seconds(host.pid());
        std::optional<std::string> applied;
        {
            LockProbe probe(lock_stat.st_ino);
            started = Clock::now();
            host.write_line(post(call(2, "apply", apply_args())));
            applied = host.read_line(reply_wait);
            figures.apply_s.push_back(
                std::chrono::duration<double>(Clock::now() - started).count());
            probe.stop();
            figures.lock_s.push_back(probe.held_seconds());
        }
        figures.apply_cpu.push_back(cpu_seconds(host.pid()) - cpu);
        figures.apply_peak.push_back(peak_mib(host.pid()));
        figures.sim_cpu.push_back(cpu_seconds(sim.pid()));
        if (!succeeded(applied, 2)) {
            state.SkipWithError(("apply failed: " + applied.value_or("").substr(0, 300)).c_str());
            break;
        }

        // A refresh of the configuration just written: the driver holds what
        // the host holds.
        reset_peak(host.pid());
        cpu = cpu_seconds(host.pid());
        started = Clock::now();
        host.write_line(post(call(3, "refresh", "{}")));
        const auto refreshed = host.read_line(reply_wait);
        figures.refresh_s.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        figures.refresh_cpu.push_back(cpu_seconds(host.pid()) - cpu);
        figures.refresh_peak.push_back(peak_mib(host.pid()));
        if (!succeeded(refreshed, 3)) {
            state.SkipWithError("refresh failed");
            break;
        }
        state.SetIterationTime(figures.init_s.back() + figures.apply_s.back());
    }
    state.counters["image_mib"] = image_mib;
    state.counters["reply_mb"] = median(figures.reply_mb);
    state.counters["init_s"] = median(figures.init_s);
    state.counters["init_cpu_s"] = median(figures.init_cpu);
    state.counters["init_peak_x"] = median(figures.init_peak) / image_mib;
    state.counters["init_peak_mib"] = median(figures.init_peak);
    state.counters["apply_s"] = median(figures.apply_s);
    state.counters["apply_cpu_s"] = median(figures.apply_cpu);
    state.counters["apply_peak_mib"] = median(figures.apply_peak);
    state.counters["apply_peak_x"] = median(figures.apply_peak) / image_mib;
    state.counters["lock_s"] = median(figures.lock_s);
    state.counters["refresh_s"] = median(figures.refresh_s);
    state.counters["refresh_cpu_s"] = median(figures.refresh_cpu);
    state.counters["refresh_peak_x"] = median(figures.refresh_peak) / image_mib;
    state.counters["sim_cpu_s"] = median(figures.sim_cpu);
    // Cost per MiB, to compare sizes: it should not grow with the size.
    state.counters["init_cpu_s_per_mib"] = median(figures.init_cpu) / image_mib;
    state.counters["apply_cpu_s_per_mib"] = median(figures.apply_cpu) / image_mib;
}
BENCHMARK(LargeConfig)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->ArgName("mib")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
