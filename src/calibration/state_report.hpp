#pragma once

// What the calibration page reads while it records and after a refusal: the
// pass under way (its trace and running angle), the mouse that last moved
// and the one refused for another driver profile.

#include "calibration/calibration_state.hpp"
#include "json/json_writer.hpp"

namespace kelvane::calibration {

// The data of cal_state: {"active", "angle" (degrees or null), "mouse",
// "path", "refused", "trace" ([[x, y], …] in counts, at most trace_limit
// points), "x", "y"}; a mouse is null or {"device", "id", "name", "profile"
// (null when the driver leaves it unprocessed)}.
[[nodiscard]] json::JsonText cal_state(const CalibrationState& state);

}  // namespace kelvane::calibration
