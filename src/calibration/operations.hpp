#pragma once

// The calibration page's operations: starting and ending passes against the
// driver as last read, cancelling and resetting, and the measured mouse.

#include <cstdint>
#include <optional>

#include "calibration/calibration_state.hpp"
#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "wire/documents.hpp"
#include "wire/records.hpp"

namespace kelvane::calibration {

// The parts of the application state a pass start reads and changes.
struct Session {
    const std::optional<driver::ConfigImage>& live;
    const std::optional<wire::DriverStatus>& status;
    std::uint64_t& cal_slot;
    CalibrationState& calibration;
};

// The driver still holds exactly what `live` describes (no driver at all
// when `live` is none).
[[nodiscard]] kelvane::Status check_driver_unchanged(
    const std::optional<driver::ConfigImage>& live);

// Arms a pass for profile `start.slot`.
[[nodiscard]] kelvane::Status cal_start(const wire::Start& start, const Session& session);

// Ends the current pass (aborted when the driver changed meanwhile) and
// reports the series.
[[nodiscard]] Result<wire::CalSeries> cal_end(const std::optional<driver::ConfigImage>& live,
                                              CalibrationState& calibration);

void cal_cancel(CalibrationState& calibration);
void cal_reset(CalibrationState& calibration);

// The measured mouse as the page sees it; none before any was measured.
[[nodiscard]] std::optional<wire::CalSource> cal_source(const std::optional<SourceRecord>& source);

}  // namespace kelvane::calibration
