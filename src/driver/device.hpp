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

// The same requests and failures, but the image is compared with `expected`
// as it arrives rather than kept: no value when the driver holds exactly
// `expected`, otherwise what it holds. Checking a large image this way needs
// no second image's memory, and no time to fill one. With nothing expected,
// the image always differs and is read whole.
[[nodiscard]] Result<std::optional<ConfigImage>> read_image_unless(const DeviceHandle& device,
                                                                   bytes::ConstBytes expected);

[[nodiscard]] Status write_image(const DeviceHandle& device, bytes::ConstBytes image);

}  // namespace kelvane::driver
