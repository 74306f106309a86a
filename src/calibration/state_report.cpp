/*
 * Serialises the calibration state to JSON in one pass over a single writer, with one helper
 * giving both mouse entries the same shape. Keys go out in alphabetical order at both levels, and
 * values come straight from the state except the angle, which is computed on each call.
 */
#include "calibration/state_report.hpp"

#include <optional>

#include "calibration/pass_analysis.hpp"

namespace kelvane::calibration {
namespace {

void write_mouse(json::JsonWriter& out, const std::optional<MouseInfo>& mouse) {
    if (!mouse) {
        out.null();
        return;
    }
    out.begin_object();
    out.key("device");
    out.integer(mouse->device_index);
    out.key("id");
    out.string(mouse->id);
    out.key("name");
    out.string(mouse->name);
    out.key("profile");
    // An unprocessed mouse reports null here, so its stored profile_index never reaches the page.
    if (mouse->unprocessed) {
        out.null();
    } else {
        out.integer(mouse->profile_index);
    }
    out.end_object();
}

}  // namespace

json::JsonText cal_state(const CalibrationState& state) {
    json::JsonWriter out;
    // A size estimate, not a limit: 100 trace points reserve 100 * 48 + 512 = 5312.
    out.reserve(state.trace.size() * 48 + 512);
    out.begin_object();
    out.key("active");
    out.boolean(state.pass_active);
    out.key("angle");
    // Without an angle the key is still written, with null, so the object keeps the same keys.
    if (const auto angle = running_angle(state)) {
        out.number(*angle);
    } else {
        out.null();
    }
    out.key("mouse");
    write_mouse(out, state.moving);
    out.key("path");
    out.number(state.path_length);
    out.key("refused");
    write_mouse(out, state.refused);
    out.key("trace");
    out.begin_array();
    for (const TracePoint& point : state.trace) {
        out.begin_array();
        out.number(point.x);
        out.number(point.y);
        out.end_array();
    }
    out.end_array();
    out.key("x");
    out.number(state.sum_x);
    out.key("y");
    out.number(state.sum_y);
    out.end_object();
    return out.take();
}

}  // namespace kelvane::calibration
