// The device port over an in-memory stand-in driver. Linked in place of the
// POSIX port: this file defines every port function, so the linker takes
// none from the driver library.

#include "memory_port.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/port.hpp"

namespace kelvane::fuzz {
namespace {

// A function-local static is built on first use, so the order in which globals are initialised
// does not matter. All port functions share this one slot; empty means no driver is installed.
std::optional<sim::SimulatedDriver>& current() {
    static std::optional<sim::SimulatedDriver> driver;
    return driver;
}

// The functions below ignore the handle they are given, so these numbers stand for no resource and
// closing one has no effect.
constexpr driver::port::Native device_native = 3;
constexpr driver::port::Native lock_native = 4;

OsError os_error(int code) {
    return OsError{.code = static_cast<std::uint32_t>(code),
                   .message = "error " + std::to_string(code)};
}

}  // namespace

void install_driver(std::optional<sim::SimulatedDriver> driver) {
    current() = std::move(driver);
}

// Null when no driver is installed. Do not keep the pointer across install_driver, which replaces
// the driver it was taken from.
const driver::ConfigImage* driver_image() {
    return current() ? &current()->image() : nullptr;
}

}  // namespace kelvane::fuzz

namespace kelvane::driver::port {

std::expected<Native, OpenError> open_device() {
    if (!fuzz::current()) {
        return std::unexpected(OpenError{.kind = OpenFailure::absent, .error = fuzz::os_error(2)});
    }
    return fuzz::device_native;
}

void close_device(Native /*device*/) {}

std::expected<std::uint32_t, OsError> control(Native /*device*/, std::uint32_t code,
                                              bytes::ConstBytes input, bytes::Bytes output) {
    // Checked again here because the handle carries no state: the driver may have been taken away
    // since open_device succeeded.
    if (!fuzz::current()) {
        return std::unexpected(fuzz::os_error(5));
    }
    const auto answer =
        fuzz::current()->answer(code, input, static_cast<std::uint32_t>(output.size()));
    if (answer.error != 0) {
        return std::unexpected(fuzz::os_error(answer.error));
    }
    // The smaller size wins: 100 reported bytes into a 64-byte output copy 64 and return 64.
    const bytes::ConstBytes data = answer.reported();
    const std::size_t count = std::min(data.size(), output.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0) {
        std::memcpy(output.data(), data.data(), count);
    }
    return static_cast<std::uint32_t>(count);
}

std::expected<std::uint32_t, OsError> control_streamed(Native device, std::uint32_t code,
                                                       bytes::ConstBytes input,
                                                       std::uint32_t offered, ReplySink& sink) {
    std::vector<std::uint8_t> output(offered);
    const auto count = control(device, code, input, output);
    if (count) {
        // The whole answer arrives in one piece, cut to the bytes control filled. After a failure
        // the sink is not called at all.
        sink.take(bytes::ConstBytes(output).first(*count));
    }
    return count;
}

std::expected<Native, OsError> create_write_lock() {
    return fuzz::lock_native;
}

// Succeeds at once, so a timeout never occurs through this port.
bool wait_write_lock(Native /*lock*/, std::chrono::milliseconds /*timeout*/) {
    return true;
}

void release_write_lock(Native /*lock*/) {}

void close_write_lock(Native /*lock*/) {}

}  // namespace kelvane::driver::port
