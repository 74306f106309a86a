/*
 * Checks an edit and stores it in a copy of the driver image. apply_edit first confirms the slot
 * and the sensor numbers, then converts both axes with to_axis_edit, lets the engine write the
 * profile, and finally samples the stored result on both axes. The first failure ends the work and
 * its text is returned. The order matters: sampling has to come after the write, because it reads
 * the profile from the new image.
 */
#include "wire/edit_checks.hpp"

#include <array>
#include <cmath>
#include <string>

#include "engine/validation.hpp"
#include "wire/conversion.hpp"
#include "wire/sampling.hpp"

namespace kelvane::wire {
namespace {

// A point takes two entries of the table data, its input and its output, hence half the capacity.
constexpr std::size_t max_points = layout::axis::data_capacity / 2;
constexpr double guard_range = 100;

Result<engine::AxisEdit> to_axis_edit(const Axis& axis) {
    // Decoding lets any 32-bit integer through, so this is where unknown curve and cap modes are
    // refused.
    if (axis.mode < 0 || axis.mode > 6 || axis.cap_mode < 0 || axis.cap_mode > 2) {
        return failure("Выберите режим кривой и тип ограничения.");
    }
    const Params& p = axis.params;
    // Collected only for the shared finiteness test. A new parameter has to be added both here and
    // to the copy further down, or it would go untested or be lost.
    const std::array<double, 14> params = {
        p.offset, p.output_offset, p.acceleration, p.decay, p.gamma,  p.motivity, p.exponent,
        p.scale,  p.power,         p.limit,        p.sync,  p.smooth, p.cap_in,   p.cap_out,
    };
    for (const double value : params) {
        if (!std::isfinite(value)) {
            return failure("Все параметры кривой должны быть конечными числами.");
        }
    }
    // The upper limit holds in every mode and also keeps the copy loop below inside the data
    // array. The minimum of two applies only to lookup curves, so other modes may have an empty
    // table.
    if (axis.points.size() > max_points || (axis.mode == mode::lookup && axis.points.size() < 2)) {
        return failure("Для таблицы LUT укажите от 2 до 257 точек.");
    }
    // The point rules hold in every mode, though only lookup curves keep them.
    for (std::size_t k = 0; k < axis.points.size(); ++k) {
        const Point& point = axis.points[k];
        // Inputs have to rise strictly: 0, 5, 5 fails at the third point because 5 is not greater
        // than 5. The k == 0 test comes first so that the first point is not compared with an
        // element before the list. Zero is allowed for both coordinates.
        const bool usable = std::isfinite(point.input) && std::isfinite(point.output) &&
                            !(point.input < 0) && !(point.output < 0) &&
                            (k == 0 || point.input > axis.points[k - 1].input);
        if (!usable) {
            return failure(
                "Координаты LUT должны быть неотрицательными, а скорость X — строго возрастать.");
        }
    }

    engine::AxisEdit out;
    out.mode = axis.mode;
    out.gain = axis.gain;
    out.cap_mode = axis.cap_mode;
    out.offset = p.offset;
    out.output_offset = p.output_offset;
    out.acceleration = p.acceleration;
    out.decay = p.decay;
    out.gamma = p.gamma;
    out.motivity = p.motivity;
    out.exponent = p.exponent;
    out.scale = p.scale;
    out.power = p.power;
    out.limit = p.limit;
    out.sync = p.sync;
    out.smooth = p.smooth;
    out.cap_in = p.cap_in;
    out.cap_out = p.cap_out;
    // Counts single numbers, not points: 3 points give 6, with the last one at indexes 4 and 5.
    out.data_size = static_cast<std::int32_t>(2 * axis.points.size());
    for (std::size_t k = 0; k < axis.points.size(); ++k) {
        out.data[2 * k] = axis.points[k].input;
        out.data[2 * k + 1] = axis.points[k].output;
    }
    return out;
}

}  // namespace

Result<driver::ConfigImage> apply_edit(const driver::ConfigImage& image, std::uint64_t slot,
                                       const Edit& edit) {
    driver::ConfigImage out = with_profile(image);
    // The count is read from the image about to be written. Slots start at 0, so a slot equal to
    // the count is already out of range.
    if (slot >= driver::read_counts(out).profile_count) {
        return failure("Профиль больше не доступен. Обновите данные драйвера.");
    }
    // The product is tested too, since a finite sensitivity can still overflow: 1e306 passes
    // alone, but 1e309 is beyond double range.
    const bool sensor_finite = std::isfinite(edit.sensitivity) && std::isfinite(edit.ratio) &&
                               std::isfinite(edit.rotation) && std::isfinite(edit.snap) &&
                               std::isfinite(edit.sensitivity * 1000);
    if (!sensor_finite) {
        return failure("Проверьте числовые параметры сенсора.");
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
    record.sensitivity = edit.sensitivity;
    record.ratio = edit.ratio;
    record.rotation = edit.rotation;
    record.snap = edit.snap;
    record.whole = edit.whole;

    // The record is reached through a byte view of `out`, so the engine's result lands in the
    // image that is sampled and returned below.
    const auto stored =
        engine::edit_to_profile(driver::profile_record(bytes::Bytes(out), slot), record);
    if (!stored) {
        return failure("Glissor отклонил параметры. " + stored.error());
    }

    // The plot shows 50 counts per ms; the guard looks twice as far, so an
    // edit that breaks down just past the plot is still refused.
    for (const bool vertical : {false, true}) {
        // Only success counts here and the samples are dropped. Both axes are tried, since one can
        // fail while the other works.
        if (auto samples = sample_profile(out, slot, vertical, guard_range); !samples) {
            return failure(std::move(samples.error()));
        }
    }
    return out;
}

}  // namespace kelvane::wire
