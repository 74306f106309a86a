#include "app/commit.hpp"

#include <string>
#include <utility>

#include "app/texts.hpp"
#include "driver/device.hpp"

namespace kelvane::app {
namespace {

// The images of a commit's two reads. Their buffers are made before the
// write lock is taken and released after it, so that other editors wait
// only for the exchange with the driver, not for allocating or freeing an
// image of up to 64 MiB.
struct Reads {
    driver::ConfigImage current;
    driver::ConfigImage back;
};

// Under the write lock: read, compare with `live`, write, read back and
// compare. The lock is released when this returns.
kelvane::Status exchange(const driver::ConfigImage& live, const driver::ConfigImage& new_image,
                         Reads& reads) {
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

    auto current = driver::read_image(device, std::move(reads.current));
    if (!current) {
        return failure(current.error());
    }
    reads.current = std::move(*current);
    if (reads.current != live) {
        return failure(texts::changed);
    }
    if (auto written = driver::write_image(device, new_image); !written) {
        return written;
    }
    auto back = driver::read_image(device, std::move(reads.back));
    if (!back) {
        return failure(std::string(texts::readback_failed) + back.error());
    }
    reads.back = std::move(*back);
    if (reads.back != new_image) {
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
    Reads reads{driver::ConfigImage(state.live->size(), 0),
                driver::ConfigImage(new_image.size(), 0)};
    if (auto exchanged = exchange(*state.live, new_image, reads); !exchanged) {
        return exchanged;
    }

    state.undo = std::move(state.live);
    state.live = std::move(reads.back);
    state.source.reset();
    reset_series(state);
    return {};
}

}  // namespace kelvane::app
