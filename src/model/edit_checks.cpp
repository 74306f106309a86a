/*
 * Takes a copy of one profile record, writes an edit into the copy and returns it only if each
 * check on the way passes. edit_profile checks the slot, the sensor numbers, the x axis, the y
 * axis, the engine's rules and the sampled curve, in that order, and returns the text of the first
 * failure. The engine's step changes the copy in place, so the sampling after it sees the finished
 * record. apply_edit runs all of this first and then places the record in a new image.
 */
#include "model/edit_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/validation.hpp"
#include "model/conversion.hpp"
#include "model/sampling.hpp"
#include "model/texts.hpp"

namespace kelvane::model {
namespace {

// Each point fills two data slots, input and output. With this bound the last index written, 2 * k
// + 1, stays below data_capacity.
constexpr std::size_t max_points = layout::axis::data_capacity / 2;
constexpr double guard_range = 100;

Result<engine::AxisEdit> to_axis_edit(const Axis& axis) {
    if (!engine::is_known(axis.mode) || !engine::is_known(axis.cap_mode)) {
        return failure(std::string(texts::bad_mode));
    }
    // One NaN or infinity in any listed parameter refuses the axis, whichever mode is selected.
    const bool finite = std::ranges::all_of(engine::param_fields, [&](const auto& field) {
        return std::isfinite(axis.params.*field.member);
    });
    if (!finite) {
        return failure(std::string(texts::params_not_finite));
    }
    // Modes other than lookup may have no points at all, while lookup needs two to form a curve.
    if (axis.points.size() > max_points || (axis.mode == Mode::lookup && axis.points.size() < 2)) {
        return failure(std::string(texts::point_count));
    }
    // The point rules hold in every mode, though only lookup curves keep them.
    for (std::size_t k = 0; k < axis.points.size(); ++k) {
        const Point& point = axis.points[k];
        // Inputs must rise strictly, so 0, 5, 9 passes and 0, 5, 5 fails on the repeat. The first
        // point has no predecessor to compare with and may start at 0.
        const bool usable = std::isfinite(point.input) && std::isfinite(point.output) &&
                            !(point.input < 0) && !(point.output < 0) &&
                            (k == 0 || point.input > axis.points[k - 1].input);
        if (!usable) {
            return failure(std::string(texts::bad_points));
        }
    }

    engine::AxisEdit out;
    // Assigns just the AxisSettings base; the points need the flat layout built below.
    static_cast<engine::AxisSettings&>(out) = axis;
    // Counts values, not points: 3 points give 6, stored at indexes 0 to 5 as input, output,
    // input, output and so on.
    out.data_size = static_cast<std::int32_t>(2 * axis.points.size());
    for (std::size_t k = 0; k < axis.points.size(); ++k) {
        out.data[2 * k] = axis.points[k].input;
        out.data[2 * k + 1] = axis.points[k].output;
    }
    return out;
}

// A copy of record `slot` as with_profile(image) holds it, without copying the image.
std::optional<ProfileBytes> record_of(const driver::ConfigImage& image, std::uint64_t slot) {
    // An image without profiles still accepts slot 0, which stands for the default profile that
    // with_profile would add. Any other slot gives nothing, as does a slot equal to or above the
    // count.
    const std::uint32_t count = driver::read_counts(image).profile_count;
    if (count == 0) {
        if (slot != 0) {
            return std::nullopt;
        }
        ProfileBytes record(layout::profile_size, 0);
        driver::write_default_profile(record);
        return record;
    }
    if (slot >= count) {
        return std::nullopt;
    }
    const auto record = driver::profile_record(bytes::ConstBytes(image), slot);
    return ProfileBytes(record.begin(), record.end());
}

}  // namespace

Result<ProfileBytes> edit_profile(const driver::ConfigImage& image, std::uint64_t slot,
                                  const Edit& edit) {
    auto out = record_of(image, slot);
    if (!out) {
        return failure(std::string(texts::slot_gone));
    }
    // The sensitivity must stay finite as the record's DPI, too.
    const bool sensor_finite = std::ranges::all_of(
        engine::profile_number_fields,
        [&](const auto& field) { return std::isfinite(engine::record_value(field, edit)); });
    if (!sensor_finite) {
        return failure(std::string(texts::sensor_not_finite));
    }

    engine::EditRecord record;
    auto x = to_axis_edit(edit.x);
    if (!x) {
        return failure(std::move(x.error()));
    }
    auto y = to_axis_edit(edit.y);
    if (!y) {
        return failure(std::move(y.error()));
    }
    record.x = *x;
    record.y = *y;
    // Copies the settings the two axes share; the axes themselves were converted and assigned
    // above.
    static_cast<engine::ProfileSettings&>(record) = edit;

    // Writes into the local copy, so a refusal here or in the sampling below leaves the caller's
    // image as it was.
    const auto stored = engine::edit_to_profile(bytes::Bytes(*out), record);
    if (!stored) {
        return failure(texts::rejected(stored.error()));
    }

    // The plot shows 50 counts per ms; the guard looks twice as far, so an
    // edit that breaks down just past the plot is still refused.
    for (const bool vertical : {false, true}) {
        if (auto samples = sample_record(*out, vertical, guard_range); !samples) {
            return failure(std::move(samples.error()));
        }
    }
    return std::move(*out);
}

Result<driver::ConfigImage> apply_edit(const driver::ConfigImage& image, std::uint64_t slot,
                                       const Edit& edit) {
    // Checking comes before the image is copied, so a refused edit never pays for the copy.
    const auto record = edit_profile(image, slot, edit);
    if (!record) {
        return failure(record.error());
    }
    // with_profile makes sure slot 0 exists when the input has no profile; without it there would
    // be no record to copy into.
    driver::ConfigImage out = with_profile(image);
    std::ranges::copy(*record, driver::profile_record(bytes::Bytes(out), slot).begin());
    return out;
}

}  // namespace kelvane::model
