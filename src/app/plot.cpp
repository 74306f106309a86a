/*
 * Both plot replies take the same path: edit_profile builds a checked record from the base image
 * and the edit, sample_record samples it, and the result is encoded as JSON. The base image is
 * only read. The first step that fails ends the call with its own error text.
 */
#include "app/plot.hpp"

#include <optional>
#include <vector>

#include "model/edit_checks.hpp"
#include "model/sampling.hpp"
#include "wire/documents.hpp"

namespace kelvane::app {
namespace {

using json::JsonText;
using model::edit_profile;
using model::sample_record;
using wire::EditorArgs;
using wire::Sample;

std::optional<double> ratio_of(const engine::ResponseSample& sample) {
    // The negated comparison also turns away NaN, which a plain `<= 0` would let through to the
    // division. An output of 6 for an input of 4 gives 1.5.
    if (!(sample.input > 0)) {
        return std::nullopt;
    }
    return sample.output / sample.input;
}

}  // namespace

Result<JsonText> curve(const driver::ConfigImage& base, const EditorArgs& args) {
    const auto record = edit_profile(base, args.slot, args.edit);
    if (!record) {
        return failure(record.error());
    }
    const auto samples = sample_record(*record, args.vertical, args.range);
    if (!samples) {
        return failure(samples.error());
    }
    std::vector<double> ratios;
    ratios.reserve(samples->size());
    for (const engine::ResponseSample& sample : *samples) {
        ratios.push_back(sample.output / sample.input);
    }
    return wire::encode_numbers(ratios);
}

Result<JsonText> response_curve(const driver::ConfigImage& base, const EditorArgs& args) {
    const auto record = edit_profile(base, args.slot, args.edit);
    if (!record) {
        return failure(record.error());
    }
    const auto horizontal = sample_record(*record, false, args.range);
    if (!horizontal) {
        return failure(horizontal.error());
    }
    const auto vertical = sample_record(*record, true, args.range);
    if (!vertical) {
        return failure(vertical.error());
    }
    std::vector<Sample> samples;
    samples.reserve(horizontal->size());
    // Pairs both directions by index and takes the input from the horizontal sample, relying on
    // one args.range giving both the same inputs.
    for (std::size_t i = 0; i < horizontal->size() && i < vertical->size(); ++i) {
        const auto& x = (*horizontal)[i];
        const auto& y = (*vertical)[i];
        samples.push_back(Sample{x.input, {x.output, ratio_of(x)}, {y.output, ratio_of(y)}});
    }
    return wire::encode_samples(samples);
}

}  // namespace kelvane::app
