#include "app/commit.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "app/texts.hpp"
#include "driver/device.hpp"

namespace kelvane::app {
namespace {

// Under the write lock: read, compare with `live`, write, read back and
// compare. Both reads go into `buffer`, made before the lock is taken and
// released after it, so that other editors wait only for the exchange with
// the driver, not for allocating or freeing an image of up to 64 MiB; the
// first read is done with once compared, so one buffer serves both. On
// success it holds what the driver holds. The lock is released when this
// returns.
kelvane::Status exchange(const driver::ConfigImage& live, const driver::ConfigImage& new_image,
                         driver::ConfigImage& buffer) {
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

    auto current = driver::read_image(device, std::move(buffer));
    if (!current) {
        return failure(current.error());
    }
    buffer = std::move(*current);
    if (buffer != live) {
        return failure(texts::changed);
    }
    if (auto written = driver::write_image(device, new_image); !written) {
        return written;
    }
    buffer.resize(new_image.size());
    auto back = driver::read_image(device, std::move(buffer));
    if (!back) {
        return failure(std::string(texts::readback_failed) + back.error());
    }
    buffer = std::move(*back);
    if (buffer != new_image) {
        return failure(texts::readback_differs);
    }
    return {};
}

}  // namespace

kelvane::Status commit_image(AppState& state, const driver::ConfigImage& new_image) {
    if (!state.live) {
        return failure(texts::not_connected);
    }
    // Sized for the usual outcome: the driver holds `live`, then `new_image`.
    // Filled now, so its pages are in place before the lock is taken.
    driver::ConfigImage buffer(std::max(state.live->size(), new_image.size()), 0);
    buffer.resize(state.live->size());
    if (auto exchanged = exchange(*state.live, new_image, buffer); !exchanged) {
        return exchanged;
    }

    state.undo = std::move(state.live);
    state.live = std::move(buffer);
    state.source.reset();
    reset_series(state);
    return {};
}

}  // namespace kelvane::app
