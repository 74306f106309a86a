/*
 * Ties calibration passes to the configuration they are measured under: the driver is read afresh
 * at the start and at the end of a pass, and any difference from `live` refuses the start or
 * discards the pass. The pass itself is judged by start_pass and end_pass.
 */
#include "calibration/operations.hpp"

#include <string>
#include <utility>

#include "calibration/pass_analysis.hpp"
#include "calibration/texts.hpp"
#include "driver/device.hpp"
#include "model/conversion.hpp"
#include "wire/decode.hpp"

namespace kelvane::calibration {
kelvane::Status check_driver_unchanged(const std::optional<driver::ConfigImage>& live) {
    const auto opened = driver::open_driver();
    if (!opened) {
        // Busy, wrong version or any other fault: the state is not the one read.
        return failure(texts::driver_changed);
    }
    if (!*opened) {
        // No driver now and none at the last read counts as unchanged, so a pass can run without
        // one.
        return live ? failure(texts::driver_changed) : kelvane::Status{};
    }
    if (!live) {
        return failure(texts::driver_changed);
    }
    const auto image = driver::read_image(**opened);
    if (!image) {
        return failure(image.error());
    }
    if (*image != *live) {
        return failure(texts::driver_changed);
    }
    return {};
}

kelvane::Status cal_start(const wire::Start& start, const Session& session) {
    // Has to come first: a failed refresh leaves `live` empty, which the next check would accept
    // as unchanged if the driver is now absent.
    if (session.status && session.status->kind == wire::StatusKind::error) {
        return failure(texts::link_lost);
    }
    if (auto unchanged = check_driver_unchanged(session.live); !unchanged) {
        return unchanged;
    }
    if (auto slot = model::check_slot(session.live, start.slot); !slot) {
        return slot;
    }
    // The slot is taken only with the pass, so a refused start changes nothing.
    if (auto started = start_pass(session.calibration); !started) {
        return started;
    }
    session.cal_slot = start.slot;
    return {};
}

Result<wire::CalSeries> cal_end(const std::optional<driver::ConfigImage>& live,
                                CalibrationState& calibration) {
    if (auto unchanged = check_driver_unchanged(live); !unchanged) {
        // Also reached when the driver could not be read; angles accepted earlier stay in the
        // series.
        abort_pass(calibration);
        return failure(unchanged.error());
    }
    return end_pass(calibration);
}

void cal_cancel(CalibrationState& calibration) {
    abort_pass(calibration);
}

void cal_reset(CalibrationState& calibration) {
    reset_series(calibration);
}

std::optional<wire::CalSource> cal_source(const std::optional<SourceRecord>& source) {
    if (!source) {
        return std::nullopt;
    }
    // A negative index means the default device settings, not an entry of this mouse's own.
    return wire::CalSource{.enabled = source->original,
                           .needed = !source->suitable,
                           .shared = source->device_index < 0};
}

}  // namespace kelvane::calibration
