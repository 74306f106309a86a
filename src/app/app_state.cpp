/*
 * Forwards calibration calls to the calibration module, handing over just the parts of the
 * application state each one works on.
 */
#include "app/app_state.hpp"

namespace kelvane::app {

void reset_series(AppState& state) {
    calibration::reset_series(state.calibration);
}

void abort_pass(AppState& state) {
    calibration::abort_pass(state.calibration);
}

// The table of mice is not part of AppState: the caller owns it and must pass the same one for
// successive messages.
void take_raw_input(AppState& state, const calibration::RawMouseMessage& message,
                    const calibration::IdentifyMouse& identify,
                    calibration::RawDevices& raw_devices) {
    calibration::take_raw_input(message, identify,
                                calibration::Intake{.live = state.live,
                                                    .cal_slot = state.cal_slot,
                                                    .calibration = state.calibration,
                                                    .source = state.source},
                                raw_devices);
}

}  // namespace kelvane::app
