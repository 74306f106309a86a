#include "app/commit.hpp"

#include <string>
#include <utility>

#include "driver/device.hpp"

namespace kelvane::app {
namespace {

constexpr const char* not_connected_text = "Драйвер не подключён.";
constexpr const char* gone_text = "Драйвер отключён. Обновите подключение.";
constexpr const char* changed_text =
    "Конфигурация изменилась в другом окне. Обновите драйвер и повторите изменение.";
constexpr const char* readback_failed_text =
    "Запись отправлена, но чтение результата не удалось. Обновите подключение. ";
constexpr const char* readback_differs_text =
    "Запись отправлена. Драйвер вернул другую конфигурацию. Обновите подключение.";

}  // namespace

kelvane::Status commit_image(AppState& state, const driver::ConfigImage& new_image) {
    if (!state.live) {
        return failure(not_connected_text);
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
        return failure(gone_text);
    }
    const driver::DeviceHandle& device = **opened;

    const auto current = driver::read_image(device);
    if (!current) {
        return failure(current.error());
    }
    if (*current != *state.live) {
        return failure(changed_text);
    }
    if (auto written = driver::write_image(device, new_image); !written) {
        return written;
    }
    auto back = driver::read_image(device);
    if (!back) {
        return failure(readback_failed_text + back.error());
    }
    if (*back != new_image) {
        return failure(readback_differs_text);
    }

    state.undo = std::move(state.live);
    state.live = std::move(*back);
    state.source.reset();
    reset_series(state);
    return {};
}

}  // namespace kelvane::app
