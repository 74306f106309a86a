#include "calibration/calibration_state.hpp"

namespace kelvane::calibration {

void reset_series(CalibrationState& state) {
    abort_pass(state);
    state.series_mouse.reset();
    state.angles.clear();
}

void abort_pass(CalibrationState& state) {
    state.pass_active = false;
    state.pass_failure.reset();
    state.pass_mouse.reset();
}

}  // namespace kelvane::calibration
