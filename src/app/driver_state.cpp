#include "app/driver_state.hpp"

#include <utility>

#include "app/texts.hpp"
#include "driver/device.hpp"
#include "wire/state_document.hpp"

namespace kelvane::app {
namespace {

struct Reading {
    std::optional<driver::ConfigImage> image;
    wire::Status status;
};

Reading read_driver() {
    auto opened = driver::open_driver();
    if (!opened) {
        return {std::nullopt, {"error", std::move(opened.error())}};
    }
    if (!*opened) {
        return {std::nullopt, {"missing", std::string(texts::missing)}};
    }
    auto image = driver::read_image(**opened);
    if (!image) {
        return {std::nullopt, {"error", std::move(image.error())}};
    }
    return {std::move(*image), {"ready", std::string(texts::ready)}};
}

}  // namespace

Result<wire::StateDocument> state_document(const AppState& state) {
    return wire::build_state_document(state.live, state.status, state.undo.has_value());
}

Result<wire::JsonText> refresh(AppState& state) {
    Reading reading = read_driver();
    // Undo stays valid only while the driver holds what it held before.
    if (state.live != reading.image) {
        state.undo.reset();
    }
    state.live = std::move(reading.image);
    state.status = std::move(reading.status);
    state.source.reset();
    reset_series(state);

    const auto document = state_document(state);
    if (!document) {
        return failure(document.error());
    }
    return wire::encode(*document);
}

}  // namespace kelvane::app
