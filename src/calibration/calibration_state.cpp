/*
 * Resets the shared measurement state at two depths, the whole series or just the current pass,
 * and records a pass's path in bounded memory.
 */
#include "calibration/calibration_state.hpp"

namespace kelvane::calibration {

void reset_series(CalibrationState& state) {
    abort_pass(state);
    state.refused.reset();
    state.series_mouse.reset();
    state.angles.clear();
}

void abort_pass(CalibrationState& state) {
    // The sums and the trace stay as they are; start_pass clears them.
    state.pass_active = false;
    state.pass_failure.reset();
    state.pass_mouse.reset();
}

void extend_trace(CalibrationState& state) {
    if (++state.trace_skipped < state.trace_stride) {
        return;
    }
    state.trace_skipped = 0;
    // At stride 1, motion 257 finds 256 points: motions 2, 4 and so on to 256 stay, 257 becomes
    // the 129th point, and 259 is kept next.
    if (state.trace.size() >= trace_limit) {
        // Keep the odd points: the newest of each pair, the last one among them.
        std::size_t kept = 0;
        for (std::size_t i = 1; i < state.trace.size(); i += 2) {
            state.trace[kept++] = state.trace[i];
        }
        state.trace.resize(kept);
        state.trace_stride *= 2;
    }
    state.trace.push_back({state.sum_x, state.sum_y});
}

MouseInfo mouse_info(const SourceRecord& mouse) {
    return MouseInfo{.id = mouse.id,
                     .name = mouse.name,
                     .device_index = mouse.device_index,
                     .profile_index = mouse.profile_index,
                     .unprocessed = mouse.unprocessed};
}

}  // namespace kelvane::calibration
