/*
 * Samples a profile's response curve and refuses one that has an undefined value. sample_profile
 * finds the record in an image and passes it to sample_record, which checks the range, runs the
 * engine and inspects the samples.
 */
#include "model/sampling.hpp"
#include "model/texts.hpp"

#include <cmath>
#include <string>

namespace kelvane::model {

Result<std::vector<engine::ResponseSample>> sample_profile(const driver::ConfigImage& image,
                                                           std::uint64_t slot, bool vertical,
                                                           double range) {
    // With no profiles even slot 0 is refused here, unlike in edit_profile, which falls back to
    // the default profile.
    if (slot >= driver::read_counts(image).profile_count) {
        return failure(std::string(texts::slot_gone));
    }
    return sample_record(driver::profile_record(bytes::ConstBytes(image), slot), vertical, range);
}

Result<std::vector<engine::ResponseSample>> sample_record(bytes::ConstBytes record, bool vertical,
                                                          double range) {
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(range >= 1 && range <= 1000)) {
        return failure(std::string(texts::bad_range));
    }
    auto samples = engine::sample_response(
        record, vertical ? engine::Direction::vertical : engine::Direction::horizontal, range,
        sample_count);
    for (const engine::ResponseSample& sample : samples) {
        // The ratio is the gain at that speed. A NaN or infinite output makes it non-finite, while
        // an output of 0 gives 0 and passes.
        if (!std::isfinite(sample.output / sample.input)) {
            return failure(std::string(texts::undefined_curve));
        }
    }
    return samples;
}

}  // namespace kelvane::model
