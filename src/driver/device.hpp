#pragma once

// The driver's device: the write lock, opening the device with its version
// check, and reading and writing the whole configuration image.

#include <cstdint>
#include <optional>

#include "driver/config_image.hpp"
#include "driver/port.hpp"
#include "engine/bytes.hpp"
#include "engine/result.hpp"

namespace kelvane::driver {

// Device control codes: device type 0x8888, buffered, any access.
namespace control_code {
inline constexpr std::uint32_t read_image = 0x88882220;
inline constexpr std::uint32_t write_image = 0x88882224;
inline constexpr std::uint32_t version = 0x88882228;
}  // namespace control_code

inline constexpr std::uint32_t driver_version[3] = {1, 7, 0};
inline constexpr std::size_t version_reply_size = 12;

// The open device; closed when its owner's scope ends.
class DeviceHandle {
  public:
    explicit DeviceHandle(port::Native native) : native_(native) {}
    DeviceHandle(DeviceHandle&& other) noexcept;
    DeviceHandle& operator=(DeviceHandle&& other) noexcept;
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    ~DeviceHandle();

    [[nodiscard]] port::Native native() const { return *native_; }

  private:
    std::optional<port::Native> native_;
};

// The held system-wide write lock; released and closed when its owner's scope
// ends. Declare it before the device so that the device closes first.
class WriteLock {
  public:
    explicit WriteLock(port::Native native) : native_(native) {}
    WriteLock(WriteLock&& other) noexcept;
    WriteLock& operator=(WriteLock&& other) noexcept;
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock();

  private:
    std::optional<port::Native> native_;
};

[[nodiscard]] Result<WriteLock> lock_writes();

// The device when present and of the right version; no value when the driver
// is not installed; or the failure text.
[[nodiscard]] Result<std::optional<DeviceHandle>> open_driver();

// The whole image, validated against its own header.
[[nodiscard]] Result<ConfigImage> read_image(const DeviceHandle& device);

// The same, reading into `prepared` when the image has exactly its size: a
// zero-filled buffer the caller made before taking the write lock, so the
// lock is not held while it is allocated. Another size gets a fresh buffer.
[[nodiscard]] Result<ConfigImage> read_image(const DeviceHandle& device, ConfigImage prepared);

[[nodiscard]] Status write_image(const DeviceHandle& device, bytes::ConstBytes image);

}  // namespace kelvane::driver
