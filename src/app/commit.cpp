#include "app/commit.hpp"

#include <string>
#include <utility>

#include "app/texts.hpp"
#include "driver/device.hpp"

namespace kelvane::app {
kelvane::Status commit_image(AppState& state, const driver::ConfigImage& new_image) {
    if (!state.live) {
        return failure(texts::not_connected);
    }
    // Declared in this order, the device closes before the lock is released.
    const auto lock = driver::lock_writes();
    if (!lock) {
        return failure(lock.error());
    }
    const auto opened = driver::open_driver();
    if (!opened) {
        return failure(opened.error());
    }
    if (!*opened) {
        return failure(texts::gone);
    }
    const driver::DeviceHandle& device = **opened;

    const auto current = driver::read_image(device);
    if (!current) {
        return failure(current.error());
    }
    if (*current != *state.live) {
        return failure(texts::changed);
    }
    if (auto written = driver::write_image(device, new_image); !written) {
        return written;
    }
    auto back = driver::read_image(device);
    if (!back) {
        return failure(std::string(texts::readback_failed) + back.error());
    }
    if (*back != new_image) {
        return failure(texts::readback_differs);
    }

    state.undo = std::move(state.live);
    state.live = std::move(*back);
    state.source.reset();
    reset_series(state);
    return {};
}

}  // namespace kelvane::app
