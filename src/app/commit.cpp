#include "app/commit.hpp"

#include <string>
#include <utility>

#include "app/texts.hpp"
#include "driver/device.hpp"

namespace kelvane::app {
namespace {

// Under the write lock: read, compare with `live`, write, read back and
// compare. Both reads are compared as the bytes arrive, so the lock is held
// for the exchange with the driver alone, with no image to allocate or fill.
// The lock is released when this returns.
kelvane::Status exchange_with_driver(const driver::ConfigImage& live,
                                     const driver::ConfigImage& new_image) {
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

    const auto current = driver::read_image_unless(device, live);
    if (!current) {
        return failure(current.error());
    }
    if (*current) {
        return failure(texts::changed);
    }
    if (auto written = driver::write_image(device, new_image); !written) {
        return written;
    }
    const auto back = driver::read_image_unless(device, new_image);
    if (!back) {
        return failure(std::string(texts::readback_failed) + back.error());
    }
    if (*back) {
        return failure(texts::readback_differs);
    }
    return {};
}

}  // namespace

kelvane::Status commit_image(AppState& state, driver::ConfigImage new_image) {
    if (!state.live) {
        return failure(texts::not_connected);
    }
    if (auto exchanged = exchange_with_driver(*state.live, new_image); !exchanged) {
        return exchanged;
    }

    // The driver now holds exactly `new_image`.
    state.undo = UndoImage(*state.live, new_image);
    state.live = std::move(new_image);
    state.source.reset();
    state.calibration.moving.reset();
    reset_series(state);
    return {};
}

}  // namespace kelvane::app
