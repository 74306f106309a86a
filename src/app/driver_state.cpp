#include "app/driver_state.hpp"

#include <utility>

#include "app/texts.hpp"
#include "driver/device.hpp"
#include "engine/bytes.hpp"
#include "wire/state_document.hpp"

namespace kelvane::app {
namespace {

struct Reading {
    std::optional<driver::ConfigImage> image;
    wire::DriverStatus status;
    // The driver holds exactly the image it was compared with; `image` is
    // then empty rather than a second copy of it.
    bool unchanged = false;
};

// What the driver holds now, compared with `known` when there is one: a
// refresh of an unchanged configuration of tens of megabytes then needs no
// second image in memory.
Reading read_driver(const std::optional<driver::ConfigImage>& known) {
    auto opened = driver::open_driver();
    if (!opened) {
        return {std::nullopt, {wire::StatusKind::error, std::move(opened.error())}};
    }
    if (!*opened) {
        return {std::nullopt, {wire::StatusKind::missing, std::string(texts::missing)}};
    }
    // Nothing known: no image equals nothing, and the driver's is read whole.
    const bytes::ConstBytes expected = known ? bytes::ConstBytes(*known) : bytes::ConstBytes();
    auto compared = driver::read_image_unless(**opened, expected);
    if (!compared) {
        return {std::nullopt, {wire::StatusKind::error, std::move(compared.error())}};
    }
    const wire::DriverStatus ready{wire::StatusKind::ready, std::string(texts::ready)};
    if (!*compared) {
        return {std::nullopt, ready, true};
    }
    return {std::move(*compared), ready};
}

// Room for the usual document at once: regrowing a text of tens of
// megabytes copies it each time and holds two copies at the peak. The JSON
// of an image is mostly smaller than the image; pages reserved but never
// written cost no memory.
void reserve_for_state(json::JsonWriter& out, const AppState& state) {
    constexpr std::size_t small_document = 64 * 1024;
    out.reserve(small_document + (state.live ? state.live->size() : 0));
}

}  // namespace

Result<json::JsonText> encoded_state(const AppState& state) {
    json::JsonWriter out;
    reserve_for_state(out, state);
    if (auto written =
            wire::write_state_document(out, state.live, state.status, state.undo.has_value());
        !written) {
        return failure(std::move(written.error()));
    }
    return out.take();
}

Result<json::JsonText> encoded_apply_reply(const AppState& state,
                                           const std::optional<std::string>& warning) {
    // The state, then the warning: null when the edit was also recorded as
    // the last applied one, else the text of that recording's failure.
    json::JsonWriter out;
    reserve_for_state(out, state);
    out.begin_object();
    out.key("state");
    if (auto written =
            wire::write_state_document(out, state.live, state.status, state.undo.has_value());
        !written) {
        return failure(std::move(written.error()));
    }
    out.key("warning");
    if (warning) {
        out.string(*warning);
    } else {
        out.null();
    }
    out.end_object();
    return out.take();
}

Result<json::JsonText> refresh(AppState& state) {
    Reading reading = read_driver(state.live);
    // Undo stays valid only while the driver holds what it held before.
    if (!reading.unchanged) {
        if (state.live != reading.image) {
            state.undo.reset();
        }
        state.live = std::move(reading.image);
    }
    state.status = std::move(reading.status);
    state.source.reset();
    state.calibration.moving.reset();
    reset_series(state);

    return encoded_state(state);
}

}  // namespace kelvane::app
