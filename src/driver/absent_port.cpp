// The device port of a Windows program built while the driver library has
// no Windows port: the driver's device is absent and nothing else can be
// done with it. Linked into the program only in that case (src/CMakeLists.txt).

#include <windows.h>

#include "driver/port.hpp"

namespace kelvane::driver::port {
namespace {

std::unexpected<OsError> not_implemented() {
    return std::unexpected(os_error(ERROR_CALL_NOT_IMPLEMENTED));
}

}  // namespace

std::expected<Native, OpenError> open_device() {
    return std::unexpected(OpenError{OpenFailure::absent, os_error(ERROR_FILE_NOT_FOUND)});
}

void close_device(Native /*device*/) {}

std::expected<std::uint32_t, OsError> control(Native /*device*/, std::uint32_t /*code*/,
                                              bytes::ConstBytes /*input*/,
                                              bytes::Bytes /*output*/) {
    return not_implemented();
}

std::expected<std::uint32_t, OsError> control_streamed(Native /*device*/, std::uint32_t /*code*/,
                                                       bytes::ConstBytes /*input*/,
                                                       std::uint32_t /*offered*/,
                                                       ReplySink& /*sink*/) {
    return not_implemented();
}

std::expected<Native, OsError> create_write_lock() {
    return not_implemented();
}

bool wait_write_lock(Native /*lock*/, std::chrono::milliseconds /*timeout*/) {
    return false;
}

void release_write_lock(Native /*lock*/) {}

void close_write_lock(Native /*lock*/) {}

}  // namespace kelvane::driver::port
