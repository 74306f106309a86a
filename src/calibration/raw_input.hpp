#pragma once

// Raw mouse input while a pass is armed: which messages count, which mouse
// sent them and how the driver treats it, and the motion turned back into
// the counts the sensor produced, added to the current pass.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "calibration/calibration_state.hpp"
#include "driver/config_image.hpp"
#include "engine/result.hpp"

namespace kelvane::calibration {

// One window message as the intake needs it; the platform layer fills it.
// Only raw mouse motion carries the members after `foreground`.
struct RawMouseMessage {
    bool raw_input = false;   // raw mouse input; any other message does not count
    bool foreground = false;  // the main window is in front
    bool absolute = false;    // the device reports absolute positions
    std::int32_t x = 0;       // relative motion as the system reports it
    std::int32_t y = 0;
    std::uint32_t extra = 0;  // the report's extra information
    MouseHandle handle = 0;   // the raw input device; 0 when unknown
};

// The platform's identification of a raw input device: the identifier the
// driver's device records are matched against (UTF-8), or a failure.
using IdentifyMouse = std::function<Result<std::string>(MouseHandle handle)>;

// Mice resolved since raw input was last switched on or off.
using RawDevices = std::unordered_map<MouseHandle, SourceRecord>;

// The parts of the application state the intake reads and changes.
struct Intake {
    const std::optional<driver::ConfigImage>& live;
    std::uint64_t cal_slot;
    CalibrationState& calibration;
    std::optional<SourceRecord>& source;
};

void take_raw_input(const RawMouseMessage& message, const IdentifyMouse& identify,
                    const Intake& state, RawDevices& raw_devices);

struct Counts {
    double x = 0;
    double y = 0;
};

// The sensor's counts behind a reported motion and its extra information,
// or nothing when the mouse's profile does not keep the direction.
[[nodiscard]] std::optional<Counts> sensor_counts(const SourceRecord& mouse, std::int32_t x,
                                                  std::int32_t y, std::uint32_t extra);

}  // namespace kelvane::calibration
