#include "app/dispatch.hpp"

#include <span>
#include <utility>

#include "app/driver_state.hpp"
#include "app/driver_writes.hpp"
#include "calibration/operations.hpp"
#include "storage/library.hpp"
#include "wire/conversion.hpp"
#include "wire/decode.hpp"
#include "wire/plot.hpp"

namespace kelvane::app {
namespace {

constexpr const char* unknown_text = "Неизвестная команда приложения.";

using Handler = Result<wire::JsonText> (*)(AppState&, const wire::Json&);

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
    return Plot(wire::base_image(state.live), *decoded);
}

Result<wire::JsonText> save(AppState& /*state*/, const wire::Json& args) {
    return done(storage::save(args));
}

Result<wire::JsonText> library(AppState& /*state*/, const wire::Json& /*args*/) {
    const auto presets = storage::library();
    if (!presets) {
        return failure(presets.error());
    }
    return wire::encode_presets(*presets);
}

Result<wire::JsonText> cal_source(AppState& state, const wire::Json& /*args*/) {
    return wire::encode_source(calibration::cal_source(state.source));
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

constexpr std::pair<std::string_view, Handler> operations[] = {
    {"init", init_or_refresh},
    {"refresh", init_or_refresh},
    {"curve", plot<wire::curve>},
    {"response_curve", plot<wire::response_curve>},
    {"apply", apply},
    {"undo", undo},
    {"device_apply", device_apply},
    {"raw_mode", raw_mode},
    {"save", save},
    {"library", library},
    {"cal_source", cal_source},
    {"cal_start", cal_start},
    {"cal_end", cal_end},
    {"cal_cancel", cal_cancel},
    {"cal_reset", cal_reset},
};

}  // namespace

Result<wire::JsonText> dispatch(AppState& state, std::string_view op, const wire::Json& args) {
    for (const auto& [name, handler] : operations) {
        if (name == op) {
            return handler(state, args);
        }
    }
    return failure(unknown_text);
}

}  // namespace kelvane::app
