#pragma once

// Starting and ending passes: whether a finished pass counts, its angle, and
// once five passes agree, the rotation correction.

#include <optional>

#include "calibration/calibration_state.hpp"
#include "engine/result.hpp"
#include "wire/documents.hpp"

namespace kelvane::calibration {

// The series after a pass: every accepted angle, and once the pass completed
// the series, the correction (degrees, to 0.1) and the spread (degrees). It is
// what cal_end answers, so it is that document's own record.
using Series = wire::CalSeries;

// The angle the pass being recorded would have if it ended now, as an
// accepted pass's is measured; none before it has moved.
[[nodiscard]] std::optional<double> running_angle(const CalibrationState& state);

// Arms a new pass; refused once the series is complete.
[[nodiscard]] kelvane::Status start_pass(CalibrationState& state);

// Ends the current pass, whatever the outcome, and evaluates it: the series
// so far (with correction and spread when this pass completed it), or why
// the pass does not count.
[[nodiscard]] Result<Series> end_pass(CalibrationState& state);

}  // namespace kelvane::calibration
