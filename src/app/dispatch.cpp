#include "app/dispatch.hpp"

#include <span>
#include <utility>

#include "app/base_image.hpp"
#include "app/driver_state.hpp"
#include "app/driver_writes.hpp"
#include "app/texts.hpp"
#include "calibration/operations.hpp"
#include "calibration/state_report.hpp"
#include "storage/library.hpp"
#include "storage/profile_changes.hpp"
#include "wire/conversion.hpp"
#include "wire/decode.hpp"
#include "wire/plot.hpp"

namespace kelvane::app {
namespace {

Result<wire::JsonText> done(const kelvane::Status& status) {
    if (!status) {
        return failure(status.error());
    }
    return wire::JsonText{};
}

Result<wire::JsonText> init_or_refresh(AppState& state, const wire::Json& /*args*/) {
    return refresh(state);
}

template <Result<wire::JsonText> (*Plot)(const driver::ConfigImage&, const wire::EditorArgs&)>
Result<wire::JsonText> plot(AppState& state, const wire::Json& args) {
    const auto decoded = wire::decode_args<wire::EditorArgs>(args);
    if (!decoded) {
        return failure(decoded.error());
    }
    return on_base_image(state.live,
                         [&](const driver::ConfigImage& base) { return Plot(base, *decoded); });
}

Result<wire::JsonText> save(AppState& /*state*/, const wire::Json& args) {
    return done(storage::save(args));
}

Result<wire::JsonText> library(AppState& /*state*/, const wire::Json& /*args*/) {
    return storage::library();
}

Result<wire::JsonText> rename(AppState& /*state*/, const wire::Json& args) {
    return storage::rename(args);
}

Result<wire::JsonText> remove(AppState& /*state*/, const wire::Json& args) {
    return storage::remove(args);
}

Result<wire::JsonText> restore(AppState& /*state*/, const wire::Json& args) {
    return done(storage::restore(args));
}

Result<wire::JsonText> cal_source(AppState& state, const wire::Json& /*args*/) {
    return wire::encode_source(calibration::cal_source(state.source));
}

Result<wire::JsonText> cal_state(AppState& state, const wire::Json& /*args*/) {
    return calibration::cal_state(state.calibration);
}

Result<wire::JsonText> cal_start(AppState& state, const wire::Json& args) {
    return done(
        calibration::cal_start(args, calibration::Session{.live = state.live,
                                                          .status = state.status,
                                                          .cal_slot = state.cal_slot,
                                                          .calibration = state.calibration}));
}

Result<wire::JsonText> cal_end(AppState& state, const wire::Json& /*args*/) {
    const auto series = calibration::cal_end(state.live, state.calibration);
    if (!series) {
        return failure(series.error());
    }
    return wire::encode(*series);
}

Result<wire::JsonText> cal_cancel(AppState& state, const wire::Json& /*args*/) {
    calibration::cal_cancel(state.calibration);
    return wire::JsonText{};
}

Result<wire::JsonText> cal_reset(AppState& state, const wire::Json& /*args*/) {
    calibration::cal_reset(state.calibration);
    return wire::JsonText{};
}

using desktop::RawInput;
using desktop::RunsOn;

// Driver writes run on a worker and end a calibration pass; reading the
// driver again and ending or resetting a series end it too; starting a pass
// switches raw mouse input on once it has started.
constexpr desktop::OperationKind on_main{RunsOn::main_thread, RawInput::unchanged};
constexpr desktop::OperationKind on_main_stopping{RunsOn::main_thread, RawInput::stops};
constexpr desktop::OperationKind on_main_arming{RunsOn::main_thread, RawInput::arms};
constexpr desktop::OperationKind driver_write{RunsOn::worker, RawInput::stops};

// clang-format off
constexpr Operation table[] = {
    {"init",           init_or_refresh,             on_main_stopping},
    {"refresh",        init_or_refresh,             on_main_stopping},
    {"curve",          plot<wire::curve>,           on_main},
    {"response_curve", plot<wire::response_curve>,  on_main},
    {"apply",          apply,                       driver_write},
    {"undo",           undo,                        driver_write},
    {"device_apply",   device_apply,                driver_write},
    {"raw_mode",       raw_mode,                    driver_write},
    {"save",           save,                        on_main},
    {"library",        library,                     on_main},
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

std::span<const Operation> operations() {
    return table;
}

const Operation* find_operation(std::string_view op) {
    for (const Operation& row : table) {
        if (row.name == op) {
            return &row;
        }
    }
    return nullptr;
}

Result<wire::JsonText> dispatch(AppState& state, std::string_view op, const wire::Json& args) {
    if (const Operation* row = find_operation(op)) {
        return row->handler(state, args);
    }
    return failure(texts::unknown);
}

}  // namespace kelvane::app
