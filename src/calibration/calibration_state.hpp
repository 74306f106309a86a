#pragma once

// The sensor-angle measurement in progress: the current pass and the series
// of accepted passes, and the record of the mouse being measured.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::calibration {

// A raw-input device as the window system names it; never 0.
using MouseHandle = std::uint64_t;

// Passes in a complete series.
inline constexpr std::size_t series_length = 5;

struct CalibrationState {
    bool pass_active = false;
    // Converted motion of the current pass, in sensor counts (X right, Y down).
    double sum_x = 0;
    double sum_y = 0;
    double path_length = 0;  // sum of the lengths of the single motions
    std::optional<MouseHandle> pass_mouse;
    std::optional<MouseHandle> series_mouse;
    std::vector<double> angles;  // accepted passes, degrees, unrounded
    std::optional<std::string> pass_failure;
};

// How the driver treats one mouse.
struct SourceRecord {
    double rotation = 0;  // degrees
    double yx_ratio = 0;
    double negative_x_ratio = 0;
    double negative_y_ratio = 0;
    bool unprocessed = false;  // the driver passes the motion on unchanged
    bool original = false;     // the driver copies the original counts into each report
    bool suitable = false;     // the direction of motion is recoverable from the output
    std::uint32_t profile_index = 0;
    std::int64_t device_index = 0;  // -1: the default device settings

    friend bool operator==(const SourceRecord&, const SourceRecord&) = default;
};

// Forgets the whole series; the pass ends too.
void reset_series(CalibrationState& state);

// Ends only the current pass, without a result; accepted passes stay.
void abort_pass(CalibrationState& state);

}  // namespace kelvane::calibration
