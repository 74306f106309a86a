/*
 * Answers one control request at a time against an image held in memory, bending replies as the
 * configured faults ask. The public entry dispatches on the request code; reads and accepted
 * writes share the held image, so a read sees the last accepted write. Growth is triggered by a
 * header read and stays in the image, which makes the order of requests matter.
 */
#include "simulated_driver.hpp"

#include <algorithm>
#include <cerrno>

#include "driver/device.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::sim {

namespace {

namespace hdr = driver::image_layout;

std::vector<std::uint8_t> prefix(const driver::ConfigImage& image, std::size_t count) {
    return {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Other counts that still describe an image within the limit.
void lie_about_counts(bytes::Bytes header, std::size_t true_size) {
    const driver::RecordCounts counts = driver::read_counts(header);
    // Adding a device is preferred; near the limit a count is lowered instead, so the false header
    // still passes a size limit check.
    if (true_size + layout::device_size <= layout::image_limit) {
        bytes::store<std::uint32_t>(header, hdr::device_count, counts.device_count + 1);
    } else if (counts.device_count > 0) {
        bytes::store<std::uint32_t>(header, hdr::device_count, counts.device_count - 1);
    } else {
        bytes::store<std::uint32_t>(header, hdr::profile_count, counts.profile_count - 1);
    }
}

}  // namespace

Answer SimulatedDriver::answer(std::uint32_t code, bytes::ConstBytes input,
                               std::uint32_t output_size) {
    switch (code) {
        case driver::control_code::version:
            return version(output_size);
        case driver::control_code::read_image:
            return read(output_size);
        case driver::control_code::write_image:
            return write(input);
        default:
            return {ENOTTY, {}};
    }
}

Answer SimulatedDriver::version(std::uint32_t output_size) const {
    std::array<std::uint8_t, driver::version_reply_size> reply{};
    for (std::size_t i = 0; i < 3; ++i) {
        bytes::store<std::uint32_t>(reply, 4 * i, faults_.version[i]);
    }
    // The smallest of the three wins: with version_bytes at 8 and room for 12, only the first two
    // numbers are reported.
    const std::size_t count =
        std::min<std::size_t>({faults_.version_bytes, reply.size(), output_size});
    return {0, {reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(count)}};
}

Answer SimulatedDriver::read(std::uint32_t output_size) {
    // A request for exactly the header's size counts as a header read and never gets false counts;
    // those appear only in other reads.
    if (output_size == layout::header_size) {
        std::size_t count = std::min(image_.size(), layout::header_size);
        if (faults_.header_bytes) {
            count = std::min<std::size_t>(count, *faults_.header_bytes);
        }
        // Copied before growing, so the caller sees the old device count and sizes its next read
        // too small.
        Answer answer{0, prefix(image_, count)};
        if (faults_.grow_after_header) {
            grow();
        }
        return answer;
    }

    std::size_t count = std::min<std::size_t>(image_.size(), output_size);
    // With 1456-byte devices, a 1496-byte image grows to 2952; a following read with room for 1496
    // then reports only 40 bytes.
    if (faults_.grow_after_header && output_size < image_.size()) {
        // The records that moved with the growth are left out.
        count = output_size > layout::device_size ? output_size - layout::device_size : 0;
    }
    if (!faults_.counts_lie || count < layout::header_size) {
        return {.error = 0, .data = {}, .view = bytes::ConstBytes(image_).first(count)};
    }
    // The counts are changed in a copy, so the held image keeps its true ones.
    Answer answer{0, prefix(image_, count)};
    lie_about_counts(bytes::Bytes(answer.data).first(layout::header_size), image_.size());
    return answer;
}

Answer SimulatedDriver::write(bytes::ConstBytes input) {
    if (faults_.refuse_writes) {
        return {EACCES, {}};
    }
    // Checked before the assignment, so a refused write leaves the held image as it was.
    if (!driver::check_frame_exact(input)) {
        return {EINVAL, {}};
    }
    image_.assign(input.begin(), input.end());
    if (faults_.readback_differs) {
        // A reserved byte of the default device settings: same size, still
        // well formed, other bytes.
        image_[3] ^= 0x5a;
    }
    return {0, {}};
}

void SimulatedDriver::grow() {
    // Without a full header there is no count to raise, and growth past the limit is skipped
    // silently.
    if (image_.size() < layout::header_size ||
        image_.size() + layout::device_size > layout::image_limit) {
        return;
    }
    const driver::RecordCounts counts = driver::read_counts(image_);
    // The zeroed record and the raised count go together, keeping the header in step with the
    // image's size.
    image_.resize(image_.size() + layout::device_size, 0);
    bytes::store<std::uint32_t>(image_, hdr::device_count, counts.device_count + 1);
}

}  // namespace kelvane::sim
