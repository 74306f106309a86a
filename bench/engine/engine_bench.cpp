// Per-report cost of the modifier pipeline in each curve mode, the cost of a
// 161-point response and of deriving a profile with the synchronous table.
// Targets (Release): <= 100 ns per report, <= 20 us per response, <= 50 us
// per derive.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <utility>

#include "engine/derive_profile.hpp"
#include "engine/mode.hpp"
#include "engine/pipeline.hpp"
#include "engine/sample_response.hpp"
#include "support/profile_bytes.hpp"

namespace {

using kelvane::engine::Direction;
using kelvane::engine::Mode;
using kelvane::engine::Motion;
using kelvane::engine::Pipeline;
using kelvane::test::ProfileBytes;
namespace ax = kelvane::layout::axis;
namespace pr = kelvane::layout::profile;

// Every setting is written before derive_profile runs at the end, so the derived data match the
// chosen mode, smoothing and rotation. A field added after that call would not be reflected.
ProfileBytes profile_in_mode(Mode mode, bool smoothing) {
    ProfileBytes p = kelvane::test::default_profile();
    const auto x = kelvane::test::x_axis(p);
    kelvane::test::set_i32(x, ax::mode, std::to_underlying(mode));
    // The size counts floats, two per point: 64 points give 128. Point k takes 8 bytes, speed
    // first and value 4 bytes later, from (1.5, 1.0075) at k = 0 to (96, 1.48) at k = 63.
    if (mode == Mode::lookup) {
        // 64 points along a gently rising sensitivity.
        kelvane::test::set_i32(x, ax::data_size, 128);
        for (int k = 0; k < 64; ++k) {
            const float speed = static_cast<float>(k + 1) * 1.5f;
            kelvane::bytes::store<float>(x, ax::data + 8 * k, speed);
            kelvane::bytes::store<float>(x, ax::data + 8 * k + 4, 1.0f + speed / 200.0f);
        }
    }
    if (smoothing) {
        kelvane::test::set(p, pr::input_smooth, 2);
        kelvane::test::set(p, pr::scale_smooth, 2);
        kelvane::test::set(p, pr::output_smooth, 2);
    }
    kelvane::test::set(p, pr::rotation, 3);
    kelvane::engine::derive_profile(p);
    return p;
}

// Reports of mixed speeds and directions, as a mouse sends them.
std::array<Motion, 256> reports() {
    std::array<Motion, 256> r{};
    for (std::size_t k = 0; k < r.size(); ++k) {
        // Speeds run from 0.5 to 119.5. As 37 and 120 share no factor, 120 reports in a row all
        // differ: 0.5, 37.5, 74.5, 111.5, 28.5 and so on. Some pass the lookup table's last point
        // at 96. Nothing is random, so each run gets the same input.
        const double speed = 0.5 + static_cast<double>((k * 37) % 120);
        const double angle = static_cast<double>(k) * 0.7;
        r[k] = {speed * std::cos(angle), speed * std::sin(angle)};
    }
    return r;
}

void modify_motion(benchmark::State& state) {
    const ProfileBytes p = profile_in_mode(static_cast<Mode>(state.range(0)), state.range(1) != 0);
    Pipeline pipeline(p);
    const auto input = reports();
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pipeline.modify_motion(input[k], 1, 1));
        // The mask wraps 255 to 0 without a division. It works only while the array's size is a
        // power of two, and must change with it.
        k = (k + 1) & 255;
    }
}
// Each mode from classic to none runs unsmoothed; smoothing is added for classic and synchronous
// only.
BENCHMARK(modify_motion)
    ->ArgNames({"mode", "smoothing"})
    ->ArgsProduct({benchmark::CreateDenseRange(std::to_underlying(Mode::classic),
                                               std::to_underlying(Mode::none), 1),
                   {0}})
    ->Args({std::to_underlying(Mode::classic), 1})
    ->Args({std::to_underlying(Mode::synchronous), 1})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The profile is derived once, outside the loop, so only the sampling is timed.
void sample_response(benchmark::State& state) {
    const ProfileBytes p = profile_in_mode(static_cast<Mode>(state.range(0)), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kelvane::engine::sample_response(p, Direction::horizontal, 50, 161));
    }
}
BENCHMARK(sample_response)
    ->ArgName("mode")
    ->DenseRange(std::to_underlying(Mode::classic), std::to_underlying(Mode::none))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void derive_profile(benchmark::State& state) {
    ProfileBytes p = profile_in_mode(Mode::synchronous, false);  // gain: the 97-entry table
    for (auto _ : state) {
        // The namespace is spelled out because this benchmark has the same name. Each pass derives
        // the same profile again in place.
        kelvane::engine::derive_profile(p);
        // Makes the compiler treat the profile's bytes as read, so the writes can't be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(derive_profile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
