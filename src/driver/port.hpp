#pragma once

// What the device protocol needs from the operating system: open the driver's
// device, send it one control request, and take the system-wide write lock.
// The POSIX port talks to the stand-in driver over a Unix socket; a Windows
// port (win32_port.cpp) uses CreateFileW, DeviceIoControl and a named mutex.

#include <chrono>
#include <cstdint>
#include <expected>

#include "engine/bytes.hpp"
#include "os/os_error.hpp"

namespace kelvane::driver::port {

// A file descriptor on POSIX, a HANDLE's value on Windows.
using Native = std::intptr_t;

enum class OpenFailure {
    absent,  // no device, or nobody serving it
    busy,    // another program holds the device
    failed,  // anything else
};

struct OpenError {
    OpenFailure kind;
    OsError error;
};

[[nodiscard]] std::expected<Native, OpenError> open_device();
void close_device(Native device);

// One synchronous control request; the output buffer is filled with at most
// its size and the count the driver reports is returned.
[[nodiscard]] std::expected<std::uint32_t, OsError> control(Native device, std::uint32_t code,
                                                            bytes::ConstBytes input,
                                                            bytes::Bytes output);

// Takes a reply's bytes in order, piece by piece, as they arrive.
class ReplySink {
  public:
    virtual void take(bytes::ConstBytes piece) = 0;

  protected:
    ReplySink() = default;
    ReplySink(const ReplySink&) = default;
    ReplySink& operator=(const ReplySink&) = default;
    ~ReplySink() = default;
};

// The same request with the reply handed to `sink` rather than held whole, so
// that a reply of tens of megabytes can be compared as it arrives. `offered`
// is the output room the request offers the driver. On failure the sink may
// have taken part of the reply.
[[nodiscard]] std::expected<std::uint32_t, OsError> control_streamed(Native device,
                                                                     std::uint32_t code,
                                                                     bytes::ConstBytes input,
                                                                     std::uint32_t offered,
                                                                     ReplySink& sink);

[[nodiscard]] std::expected<Native, OsError> create_write_lock();
// True once the lock is held (a lock whose holder died is taken over), false
// on time-out or failure.
[[nodiscard]] bool wait_write_lock(Native lock, std::chrono::milliseconds timeout);
void release_write_lock(Native lock);
void close_write_lock(Native lock);

}  // namespace kelvane::driver::port
