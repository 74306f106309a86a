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

// A pass keeps at most this many points of its trace: a longer pass keeps
// every other one and samples half as often from then on, so the page's
// poll stays small however long the stroke.
inline constexpr std::size_t trace_limit = 256;

// Where the current pass has got to after one counted motion, in counts.
struct TracePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const TracePoint&, const TracePoint&) = default;
};

// A mouse as the user can recognise it, and the driver profile it uses.
struct MouseInfo {
    std::string id;                  // the window system's identifier; empty when it was not needed
    std::string name;                // the name in the driver's device record; empty without one
    std::int64_t device_index = -1;  // -1: the default device settings
    std::uint32_t profile_index = 0;
    bool unprocessed = false;  // the driver passes its motion on unchanged

    friend bool operator==(const MouseInfo&, const MouseInfo&) = default;
};

struct CalibrationState {
    bool pass_active = false;
    // Converted motion of the current pass, in sensor counts (X right, Y down).
    double sum_x = 0;
    double sum_y = 0;
    double path_length = 0;     // sum of the lengths of the single motions
    double pass_direction = 1;  // +1 for a pass to the right, -1 to the left
    std::optional<MouseHandle> pass_mouse;
    std::optional<MouseHandle> series_mouse;
    std::vector<double> angles;  // accepted passes, degrees, unrounded
    std::optional<std::string> pass_failure;
    // The current pass's path, for the page to draw while it is recorded.
    std::vector<TracePoint> trace;
    std::size_t trace_stride = 1;   // counted motions per kept point
    std::size_t trace_skipped = 0;  // counted motions since the last kept point
    // The mouse that last moved while a pass was armed; kept across passes,
    // dropped with the measured mouse's record.
    std::optional<MouseInfo> moving;
    // The mouse the last pass refused because the driver gives it another
    // profile; until the next pass starts.
    std::optional<MouseInfo> refused;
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
    std::string id = {};            // as the window system gave it, UTF-8
    std::string name = {};          // the device record's name

    friend bool operator==(const SourceRecord&, const SourceRecord&) = default;
};

// Forgets the whole series; the pass ends too.
void reset_series(CalibrationState& state);

// Ends only the current pass, without a result; accepted passes stay.
void abort_pass(CalibrationState& state);

// Adds the pass's running sums to its trace, thinning it at the limit.
void extend_trace(CalibrationState& state);

// The mouse's record as the page names it.
[[nodiscard]] MouseInfo mouse_info(const SourceRecord& mouse);

}  // namespace kelvane::calibration
