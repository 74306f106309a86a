// response_curve as the page drives it, from the call text to the reply
// text; and decoding of large calls, which must stay linear in their size.

#include <benchmark/benchmark.h>

#include <string>

#include "app/plot.hpp"
#include "model/conversion.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"
#include "wire/reply.hpp"

namespace kelvane::wire {
namespace {

using driver::ConfigImage;
using json::JsonText;
using model::Axis;
using model::base_image;
using model::Edit;
using model::Mode;

// The encoded edit is already JSON, so it is spliced in as a value; the closing braces end args
// and then the call.
std::string call_text(const Edit& edit) {
    return R"({"id":17,"op":"response_curve","args":{"slot":0,"range":50,"edit":)" +
           encode(edit).text + "}}";
}

Edit natural_edit() {
    Edit edit;
    edit.x.mode = Mode::natural;
    edit.x.params.offset = 2;
    edit.x.params.decay = 0.11;
    edit.x.params.limit = 2;
    return edit;
}

Edit synchronous_edit() {
    Edit edit;
    edit.x.mode = Mode::synchronous;
    edit.x.params.motivity = 2;
    edit.x.params.sync = 8;
    return edit;
}

// Fills both axes with 257 points, the most that the lookup evaluation interpolates over. The
// speeds run from 0 to 0.5 * 256 = 128 and the values from 1 to 1.512.
Edit lookup_edit() {
    Edit edit;
    edit.whole = false;
    for (Axis* axis : {&edit.x, &edit.y}) {
        axis->mode = Mode::lookup;
        for (int k = 0; k < 257; ++k) {
            axis->points.push_back(
                {0.5F * static_cast<float>(k), 1.0F + 0.002F * static_cast<float>(k)});
        }
    }
    return edit;
}

// Times the whole round: decoding, computing and encoding. The call text and the base image are
// built before the loop, so their cost stays out of the result.
void response_curve_round(benchmark::State& state, const Edit& edit) {
    const std::string text = call_text(edit);
    const ConfigImage base = base_image(std::nullopt);
    for (auto _ : state) {
        const auto call = decode_call(text);
        const auto args = decode_args<EditorArgs>(call->args);
        auto data = app::response_curve(base, *args);
        if (!data) {
            // SkipWithError only marks the run as failed; the loop has to be left explicitly, and
            // this also keeps the failed result out of the encoding below.
            state.SkipWithError(data.error().c_str());
            break;
        }
        JsonText reply = encode_reply(Reply{call->id, std::move(data)});
        benchmark::DoNotOptimize(reply);
    }
}

void BM_ResponseCurveNatural(benchmark::State& state) {
    response_curve_round(state, natural_edit());
}
void BM_ResponseCurveSynchronous(benchmark::State& state) {
    response_curve_round(state, synchronous_edit());
}
void BM_ResponseCurveLookup(benchmark::State& state) {
    response_curve_round(state, lookup_edit());
}

BENCHMARK(BM_ResponseCurveNatural)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResponseCurveSynchronous)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResponseCurveLookup)->Unit(benchmark::kMicrosecond);

// A call whose edit carries as many points as fit in `bytes`.
std::string large_call(std::size_t bytes) {
    const std::string head = R"({"id":1,"op":"apply","args":{"slot":0,"edit":)";
    std::string edit = encode(natural_edit()).text;
    const std::string marker = R"("points":[)";
    const auto at = edit.find(marker) + marker.size();
    const std::string point = "[12.5,1.0625],";
    std::string points;
    // Each point takes 14 characters. The 4 spare ones cover the two closing braces, so the
    // finished call stays below the requested size.
    while (head.size() + edit.size() + points.size() + point.size() + 4 < bytes) {
        points += point;
    }
    // JSON allows no comma after the last element. At least one point must have been added, so the
    // requested size has to exceed the empty call by more than 18 bytes; the smallest used here is
    // 64 KiB.
    points.pop_back();
    // All the points go into the first points list of the edit, which natural_edit leaves empty,
    // so no comma is needed after them.
    edit.insert(at, points);
    return head + edit + "}}";
}

void BM_DecodeLargeCall(benchmark::State& state) {
    const std::string text = large_call(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const auto call = decode_call(text);
        const auto args = decode_args<EditorArgs>(call->args);
        benchmark::DoNotOptimize(args);
    }
    // Reports throughput from the text's real length, not the requested one. Linear decoding shows
    // as a roughly equal rate at every size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_DecodeLargeCall)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(max_call_bytes)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane::wire
