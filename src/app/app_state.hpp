#pragma once

// What the program remembers between calls: the driver's configuration as
// last read or written, one level of undo, the connection status, and the
// calibration in progress. One instance per process, guarded by one lock.

#include <cstdint>
#include <optional>

#include "app/undo_image.hpp"
#include "calibration/calibration_state.hpp"
#include "calibration/raw_input.hpp"
#include "driver/config_image.hpp"
#include "wire/documents.hpp"

namespace kelvane::app {

struct AppState {
    // Exactly as last read from the driver, or last written and read back.
    std::optional<driver::ConfigImage> live;
    // What the last successful commit replaced, kept against `live`.
    std::optional<UndoImage> undo;
    // Outcome of the last init or refresh.
    std::optional<wire::DriverStatus> status;
    calibration::CalibrationState calibration;
    // The profile the calibration series measures.
    std::uint64_t cal_slot = 0;
    // The measured mouse.
    std::optional<calibration::SourceRecord> source;
};

// Forgets the whole calibration series.
void reset_series(AppState& state);

// Ends only the current pass, without a result.
void abort_pass(AppState& state);

// Feeds one window message to the calibration intake.
void take_raw_input(AppState& state, const calibration::RawMouseMessage& message,
                    const calibration::IdentifyMouse& identify,
                    calibration::RawDevices& raw_devices);

}  // namespace kelvane::app
