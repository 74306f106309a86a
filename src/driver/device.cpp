#include "driver/device.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/texts.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::driver {

namespace {

constexpr std::chrono::milliseconds lock_timeout{4000};

std::string with_os_error(std::string_view text, const OsError& error) {
    return std::string(text) + os_error_text(error);
}

// One read request into a zero-filled buffer; the buffer and the count the
// driver reported.
Result<std::pair<ConfigImage, std::uint32_t>> read_request(const DeviceHandle& device,
                                                           ConfigImage buffer) {
    const auto count = port::control(device.native(), control_code::read_image, {}, buffer);
    if (!count) {
        return failure(with_os_error(texts::exchange_failed, count.error()));
    }
    return std::pair{std::move(buffer), *count};
}

}  // namespace

DeviceHandle::DeviceHandle(DeviceHandle&& other) noexcept
    : native_(std::exchange(other.native_, std::nullopt)) {}

DeviceHandle& DeviceHandle::operator=(DeviceHandle&& other) noexcept {
    if (this != &other) {
        if (native_) {
            port::close_device(*native_);
        }
        native_ = std::exchange(other.native_, std::nullopt);
    }
    return *this;
}

DeviceHandle::~DeviceHandle() {
    if (native_) {
        port::close_device(*native_);
    }
}

WriteLock::WriteLock(WriteLock&& other) noexcept
    : native_(std::exchange(other.native_, std::nullopt)) {}

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
    if (this != &other) {
        if (native_) {
            port::release_write_lock(*native_);
            port::close_write_lock(*native_);
        }
        native_ = std::exchange(other.native_, std::nullopt);
    }
    return *this;
}

WriteLock::~WriteLock() {
    if (native_) {
        port::release_write_lock(*native_);
        port::close_write_lock(*native_);
    }
}

Result<WriteLock> lock_writes() {
    const auto lock = port::create_write_lock();
    if (!lock) {
        return failure(with_os_error(texts::lock_failed, lock.error()));
    }
    if (!port::wait_write_lock(*lock, lock_timeout)) {
        port::close_write_lock(*lock);
        return failure(std::string(texts::lock_busy));
    }
    return WriteLock(*lock);
}

Result<std::optional<DeviceHandle>> open_driver() {
    auto opened = port::open_device();
    if (!opened) {
        switch (opened.error().kind) {
            case port::OpenFailure::absent:
                return std::optional<DeviceHandle>{};
            case port::OpenFailure::busy:
                return failure(std::string(texts::device_busy));
            case port::OpenFailure::failed:
                break;
        }
        return failure(with_os_error(texts::open_failed, opened.error().error));
    }
    DeviceHandle device(*opened);

    std::vector<std::uint8_t> reply(version_reply_size, 0);
    const auto count = port::control(device.native(), control_code::version, {}, reply);
    if (!count) {
        return failure(with_os_error(texts::exchange_failed, count.error()));
    }
    const std::uint32_t version[3] = {bytes::load<std::uint32_t>(reply, 0),
                                      bytes::load<std::uint32_t>(reply, 4),
                                      bytes::load<std::uint32_t>(reply, 8)};
    if (*count == version_reply_size && version[0] == driver_version[0] &&
        version[1] == driver_version[1] && version[2] == driver_version[2]) {
        return std::optional<DeviceHandle>(std::move(device));
    }
    return failure(std::string(texts::wrong_version) + std::to_string(version[0]) + "." +
                   std::to_string(version[1]) + "." + std::to_string(version[2]) + ".");
}

Result<ConfigImage> read_image(const DeviceHandle& device) {
    return read_image(device, ConfigImage{});
}

Result<ConfigImage> read_image(const DeviceHandle& device, ConfigImage prepared) {
    auto header = read_request(device, ConfigImage(layout::header_size, 0));
    if (!header) {
        return failure(std::move(header.error()));
    }
    if (header->second != layout::header_size) {
        return failure(std::string(texts::short_header));
    }
    const auto size = check_frame(header->first);
    if (!size) {
        return failure(size.error());
    }

    ConfigImage image;
    if (*size == layout::header_size) {
        image = std::move(header->first);
    } else {
        // Kept when large enough: a caller's buffer is made before the write lock.
        prepared.resize(*size);
        auto whole = read_request(device, std::move(prepared));
        if (!whole) {
            return failure(std::move(whole.error()));
        }
        if (whole->second != *size) {
            return failure(std::string(texts::changed));
        }
        image = std::move(whole->first);
    }

    const auto checked = check_frame_exact(image);
    if (!checked) {
        return failure(checked.error());
    }
    return image;
}

Status write_image(const DeviceHandle& device, bytes::ConstBytes image) {
    const auto count = port::control(device.native(), control_code::write_image, image, {});
    if (!count) {
        return failure(with_os_error(texts::exchange_failed, count.error()));
    }
    return {};
}

}  // namespace kelvane::driver
