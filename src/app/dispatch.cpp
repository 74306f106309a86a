/*
 * Maps operation names to handlers and runs them. A call is looked up by name in one constant
 * table, its handler decodes the JSON arguments if it takes any, and the work is passed on to the
 * driver, storage or calibration code with the parts of the state it needs. The answer is JSON
 * text or a failure text. Each row also says which thread the operation belongs on and what it
 * does to raw mouse input; dispatch does not act on that, so the caller has to read it from the
 * table first.
 */
#include "app/dispatch.hpp"

#include <span>
#include <utility>

#include "app/base_image.hpp"
#include "app/driver_state.hpp"
#include "app/driver_writes.hpp"
#include "app/plot.hpp"
#include "app/texts.hpp"
#include "calibration/operations.hpp"
#include "calibration/state_report.hpp"
#include "model/conversion.hpp"
#include "storage/library.hpp"
#include "storage/profile_changes.hpp"
#include "wire/decode.hpp"
#include "wire/documents.hpp"

namespace kelvane::app {
namespace {

// Adapts operations that report only success or failure: a failure keeps its text, and success
// becomes a default-constructed JsonText.
Result<json::JsonText> done(const kelvane::Status& status) {
    if (!status) {
        return failure(status.error());
    }
    return json::JsonText{};
}

// Serves both the init and the refresh row, so the two names behave identically.
Result<json::JsonText> init_or_refresh(AppState& state, const json::Json& /*args*/) {
    return refresh(state);
}

// Every operation's arguments are decoded here, and only here, into the
// record its handler takes. Arguments that do not decode fail the call with
// the one text for them all, and nothing else happens.
template <class Record, class Run>
Result<json::JsonText> with_args(const json::Json& args, Run&& run) {
    // The record lives in this frame and is passed on by reference, so a handler must be finished
    // with it when it returns.
    const auto record = wire::decode_args<Record>(args);
    if (!record) {
        return failure(record.error());
    }
    return std::forward<Run>(run)(*record);
}

// The plotting function is a template argument, not a parameter, so that plot<curve> and
// plot<response_curve> are plain functions with the same signature as the other handlers in the
// table.
template <Result<json::JsonText> (*Plot)(const driver::ConfigImage&, const wire::EditorArgs&)>
Result<json::JsonText> plot(AppState& state, const json::Json& args) {
    return with_args<wire::EditorArgs>(args, [&](const wire::EditorArgs& decoded) {
        // The base may be a temporary, made when there is no live image or it holds no profile. It
        // is gone after this call, so the plot's answer must not refer into it.
        return on_base_image(state.live,
                             [&](const driver::ConfigImage& base) { return Plot(base, decoded); });
    });
}

// The driver writes of driver_writes.hpp take their decoded records.
Result<json::JsonText> apply(AppState& state, const json::Json& args) {
    // The app:: picks the function that does the write; this handler has the same name in the
    // unnamed namespace.
    return with_args<wire::EditorArgs>(
        args, [&](const wire::EditorArgs& decoded) { return app::apply(state, decoded); });
}

Result<json::JsonText> undo(AppState& state, const json::Json& /*args*/) {
    return app::undo(state);
}

Result<json::JsonText> device_apply(AppState& state, const json::Json& args) {
    return with_args<wire::DeviceArgs>(
        args, [&](const wire::DeviceArgs& decoded) { return app::device_apply(state, decoded); });
}

Result<json::JsonText> raw_mode(AppState& state, const json::Json& args) {
    return with_args<wire::RawModeArgs>(
        args, [&](const wire::RawModeArgs& decoded) { return app::raw_mode(state, decoded); });
}

Result<json::JsonText> save(AppState& /*state*/, const json::Json& args) {
    return with_args<wire::SaveArgs>(
        args, [](const wire::SaveArgs& decoded) { return done(storage::save(decoded)); });
}

Result<json::JsonText> library(AppState& /*state*/, const json::Json& /*args*/) {
    return storage::library();
}

// A saved profile's settings and curve beside the draft: nothing is written,
// and the curve is sampled exactly as response_curve samples the draft's.
Result<json::JsonText> preview(AppState& state, const json::Json& args) {
    return with_args<wire::PreviewArgs>(
        args, [&](const wire::PreviewArgs& decoded) -> Result<json::JsonText> {
            // A profile that cannot be previewed ends the call here, before anything is sampled.
            const auto preset = storage::preview_profile(decoded);
            if (!preset) {
                return failure(preset.error());
            }
            // Mixes two sources: the curve settings come from the saved profile, the slot and the
            // range from the request.
            const wire::EditorArgs plotted{
                .slot = decoded.slot, .edit = preset->edit, .range = decoded.range};
            // The result is not checked here: it goes to encode_preview as it is, so a sampling
            // that failed is left to the encoder.
            const auto samples = on_base_image(state.live, [&](const driver::ConfigImage& base) {
                return app::response_curve(base, plotted);
            });
            return wire::encode_preview(*preset, samples);
        });
}

Result<json::JsonText> rename(AppState& /*state*/, const json::Json& args) {
    return with_args<wire::RenameArgs>(
        args, [](const wire::RenameArgs& decoded) { return storage::rename(decoded); });
}

// Reached under the operation name "delete", which is a C++ keyword and cannot name a function.
Result<json::JsonText> remove(AppState& /*state*/, const json::Json& args) {
    return with_args<wire::DeleteArgs>(
        args, [](const wire::DeleteArgs& decoded) { return storage::remove(decoded); });
}

Result<json::JsonText> restore(AppState& /*state*/, const json::Json& args) {
    return with_args<wire::RestoreArgs>(
        args, [](const wire::RestoreArgs& decoded) { return done(storage::restore(decoded)); });
}

Result<json::JsonText> cal_source(AppState& state, const json::Json& /*args*/) {
    return wire::encode_source(calibration::cal_source(state.source));
}

Result<json::JsonText> cal_state(AppState& state, const json::Json& /*args*/) {
    return calibration::cal_state(state.calibration);
}

Result<json::JsonText> cal_start(AppState& state, const json::Json& args) {
    // The session hands over the connection status and cal_slot as well as the live image, which
    // cal_end below does not need in full: it takes just the image and the calibration.
    return with_args<wire::Start>(args, [&](const wire::Start& start) {
        return done(
            calibration::cal_start(start, calibration::Session{.live = state.live,
                                                               .status = state.status,
                                                               .cal_slot = state.cal_slot,
                                                               .calibration = state.calibration}));
    });
}

Result<json::JsonText> cal_end(AppState& state, const json::Json& /*args*/) {
    const auto series = calibration::cal_end(state.live, state.calibration);
    if (!series) {
        return failure(series.error());
    }
    return wire::encode(*series);
}

// Reports success whether or not a pass was running, as cal_reset does too.
Result<json::JsonText> cal_cancel(AppState& state, const json::Json& /*args*/) {
    calibration::cal_cancel(state.calibration);
    return json::JsonText{};
}

Result<json::JsonText> cal_reset(AppState& state, const json::Json& /*args*/) {
    calibration::cal_reset(state.calibration);
    return json::JsonText{};
}

using desktop::RawInput;
using desktop::RunsOn;

// Driver writes run on a worker and end a calibration pass; reading the
// driver again and ending or resetting a series end it too; starting a pass
// switches raw mouse input on once it has started.
constexpr desktop::OperationKind on_main{RunsOn::main_thread, RawInput::unchanged};
// Carried by cal_cancel as well, so abandoning a pass also switches raw input off.
constexpr desktop::OperationKind on_main_stopping{RunsOn::main_thread, RawInput::stops};
// Used by cal_start alone. The row is fixed and cannot tell whether the start succeeded, so the
// caller must look at the answer before arming.
constexpr desktop::OperationKind on_main_arming{RunsOn::main_thread, RawInput::arms};
// A new operation that writes to the driver belongs in this kind; with on_main it would occupy the
// main thread for the whole exchange and leave raw input running.
constexpr desktop::OperationKind driver_write{RunsOn::worker, RawInput::stops};

// clang-format off
constexpr Operation table[] = {
    {"init",           init_or_refresh,             on_main_stopping},
    {"refresh",        init_or_refresh,             on_main_stopping},
    {"curve",          plot<curve>,                 on_main},
    {"response_curve", plot<response_curve>,        on_main},
    {"apply",          apply,                       driver_write},
    {"undo",           undo,                        driver_write},
    {"device_apply",   device_apply,                driver_write},
    {"raw_mode",       raw_mode,                    driver_write},
    {"save",           save,                        on_main},
    {"library",        library,                     on_main},
    {"preview",        preview,                     on_main},
    {"rename",         rename,                      on_main},
    {"delete",         remove,                      on_main},
    {"restore",        restore,                     on_main},
    {"cal_source",     cal_source,                  on_main},
    {"cal_state",      cal_state,                   on_main},
    {"cal_start",      cal_start,                   on_main_arming},
    {"cal_end",        cal_end,                     on_main_stopping},
    {"cal_cancel",     cal_cancel,                  on_main_stopping},
    {"cal_reset",      cal_reset,                   on_main_stopping},
};
// clang-format on

}  // namespace

// The table is a constant with static storage, so the span and pointers to its rows stay valid for
// the life of the program.
std::span<const Operation> operations() {
    return table;
}

// Names must match exactly, including case. The search stops at the first match, so a second row
// with the same name would never be reached.
const Operation* find_operation(std::string_view op) {
    for (const Operation& row : table) {
        if (row.name == op) {
            return &row;
        }
    }
    return nullptr;
}

// Runs the handler on the calling thread and takes no lock, so the caller must already hold the
// one that guards the state. An unknown name fails without touching the state.
Result<json::JsonText> dispatch(AppState& state, std::string_view op, const json::Json& args) {
    if (const Operation* row = find_operation(op)) {
        return row->handler(state, args);
    }
    return failure(texts::unknown);
}

}  // namespace kelvane::app
