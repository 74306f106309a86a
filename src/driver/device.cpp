/*
 * Opens the driver, checks its version, and exchanges whole configuration images with it through
 * the port. A read takes two exchanges, first the header to learn the size and then the full
 * image, so each result is checked against that size in case the configuration changed in between.
 * The image is compared with an expected one while it arrives, and a copy is built only from the
 * first difference on. Handles and the write lock are owned by move-only wrappers that give them
 * back on every way out.
 */
#include "driver/device.hpp"

#include <algorithm>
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

// Joins the two parts with nothing between them, so the text has to bring its own separator.
std::string with_os_error(std::string_view text, const OsError& error) {
    return std::string(text) + os_error_text(error);
}

}  // namespace

// Moving an optional leaves the source engaged, so it is emptied explicitly; otherwise both
// objects would close the same handle.
DeviceHandle::DeviceHandle(DeviceHandle&& other) noexcept
    : native_(std::exchange(other.native_, std::nullopt)) {}

DeviceHandle& DeviceHandle::operator=(DeviceHandle&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before it is overwritten, or it would be lost.
        // Self-assignment is excluded above because it would close the handle being kept.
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

// Releases before closing, since the release still needs an open handle. A moved-from lock holds
// nothing and does neither.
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
    // A lock that was not obtained within 4 seconds is closed but not released, because this
    // caller does not hold it. The WriteLock is made only after a successful wait, so its
    // destructor can release without asking.
    if (!port::wait_write_lock(*lock, lock_timeout)) {
        port::close_write_lock(*lock);
        return failure(std::string(texts::lock_busy));
    }
    return WriteLock(*lock);
}

// Three outcomes: an empty optional when the device is absent, which is no error; a failure; or a
// handle whose driver has exactly the expected version.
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
    // Wrapped before the version exchange, so each failure below closes the device.
    DeviceHandle device(*opened);

    std::vector<std::uint8_t> reply(version_reply_size, 0);
    const auto count = port::control(device.native(), control_code::version, {}, reply);
    if (!count) {
        return failure(with_os_error(texts::exchange_failed, count.error()));
    }
    // Read before the reply's length is checked, which the zeroed buffer of full size allows. The
    // numbers are also needed for the message: 1, 2 and 3 end it with "1.2.3.".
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

namespace {

// The driver's frame before the image itself: the header alone when the
// image is no more than that, or the size the whole image has.
struct Frame {
    ConfigImage header;
    std::size_t size;
};

// The buffer has room for the header only, so this exchange stays small however large the image
// is. The size returned has passed check_frame and so lies within the image limit.
Result<Frame> read_frame(const DeviceHandle& device) {
    ConfigImage header(layout::header_size, 0);
    const auto count = port::control(device.native(), control_code::read_image, {}, header);
    if (!count) {
        return failure(with_os_error(texts::exchange_failed, count.error()));
    }
    if (*count != layout::header_size) {
        return failure(std::string(texts::short_header));
    }
    const auto size = check_frame(header);
    if (!size) {
        return failure(size.error());
    }
    return Frame{std::move(header), *size};
}

// Takes the image's bytes as they arrive and compares them with the
// expected ones; from the first difference on it keeps the whole image,
// the equal part copied from the expected bytes.
class Comparison final : public port::ReplySink {
  public:
    // Images of different length cannot be equal, so in that case everything is kept from the
    // first byte. The expected bytes are only viewed and must outlive this object.
    Comparison(bytes::ConstBytes expected, std::size_t size)
        : expected_(expected), size_(size), same_(size == expected.size()) {
        if (!same_) {
            keep_all();
        }
    }

    void take(bytes::ConstBytes piece) override {
        if (same_ && std::equal(piece.begin(), piece.end(), expected_.begin() + at_)) {
            at_ += piece.size();
            return;
        }
        // With 10 expected bytes arriving as 4, 4 and 2 and a difference in the second piece, at_
        // is 4: four bytes are copied from the expected image, then this piece and the last one
        // are appended.
        if (same_) {
            same_ = false;
            keep_all();
        }
        differing_.insert(differing_.end(), piece.begin(), piece.end());
        at_ += piece.size();
    }

    [[nodiscard]] bool same() const { return same_; }
    [[nodiscard]] ConfigImage take_image() { return std::move(differing_); }

  private:
    void keep_all() {
        // Room for the whole image is made once, before the first copy, so the appends that follow
        // need not move what is already stored.
        reserve_image(differing_, size_);
        differing_.assign(expected_.begin(), expected_.begin() + at_);
    }

    bytes::ConstBytes expected_;
    std::size_t size_;
    bool same_;
    std::size_t at_ = 0;
    ConfigImage differing_;
};

}  // namespace

// Returns an empty optional when the driver's image equals the expected one, and the image itself
// when it differs.
Result<std::optional<ConfigImage>> read_image_unless(const DeviceHandle& device,
                                                     bytes::ConstBytes expected) {
    auto frame = read_frame(device);
    if (!frame) {
        return failure(std::move(frame.error()));
    }
    bool same = false;
    ConfigImage image;
    // The header already is the whole image here, so no second exchange is made.
    if (frame->size == layout::header_size) {
        image = std::move(frame->header);
        same = std::ranges::equal(image, expected);
    } else {
        Comparison comparison(expected, frame->size);
        const auto count =
            port::control_streamed(device.native(), control_code::read_image, {},
                                   static_cast<std::uint32_t>(frame->size), comparison);
        if (!count) {
            return failure(with_os_error(texts::exchange_failed, count.error()));
        }
        // A different length means the image changed after its header was read, so what was
        // collected is not used.
        if (*count != frame->size) {
            return failure(std::string(texts::changed));
        }
        same = comparison.same();
        image = comparison.take_image();
    }

    // Checked as read_image checks what it read: when equal, those bytes are
    // the expected ones.
    const auto checked = check_frame_exact(same ? expected : bytes::ConstBytes(image));
    if (!checked) {
        return failure(checked.error());
    }
    if (same) {
        return std::optional<ConfigImage>{};
    }
    return std::optional<ConfigImage>(std::move(image));
}

Result<ConfigImage> read_image(const DeviceHandle& device) {
    // Compared with nothing, every image differs and is kept whole: the
    // frame alone is longer than nothing.
    auto read = read_image_unless(device, {});
    if (!read) {
        return failure(std::move(read.error()));
    }
    // The inner optional is filled here, because no image equals an empty expectation.
    return std::move(**read);
}

// Takes no lock and does not check the frame; both are up to the caller. Success means that the
// driver accepted the exchange.
Status write_image(const DeviceHandle& device, bytes::ConstBytes image) {
    const auto count = port::control(device.native(), control_code::write_image, image, {});
    if (!count) {
        return failure(with_os_error(texts::exchange_failed, count.error()));
    }
    return {};
}

}  // namespace kelvane::driver
