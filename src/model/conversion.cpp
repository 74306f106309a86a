/*
 * Turns raw image bytes into editor records and edited settings back into image bytes. Reads go
 * through one bounds check on a slot or device index, then load fields from the matching record; a
 * failed check returns a text from `texts` instead of a value. Writes run the same kind of check
 * first, then change a copy, so the caller's image stays as it was even on failure. No state is
 * kept between calls.
 */
#include "model/conversion.hpp"

#include <algorithm>
#include <array>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "model/texts.hpp"
#include "text/utf8.hpp"

namespace kelvane::model {
namespace {

namespace ax = layout::axis;
namespace prof = layout::profile;

// Copies the plain settings through the base-class part of `Axis`, then fills `points` separately.
// Unknown mode values are refused before the table is looked at.
Result<Axis> read_axis(bytes::ConstBytes record) {
    Axis axis;
    static_cast<engine::AxisSettings&>(axis) = engine::load_axis_settings(record);
    if (!engine::is_known(axis.mode) || !engine::is_known(axis.cap_mode)) {
        return failure(std::string(texts::unknown_curve));
    }
    // The driver keeps table data for lookup curves only; a size it could
    // not hold shows as no points, an odd one cannot be read as pairs.
    const auto data_size = bytes::load<std::int32_t>(record, ax::data_size);
    const bool table = axis.mode == Mode::lookup && data_size >= 0 &&
                       data_size <= static_cast<std::int32_t>(ax::data_capacity);
    // The range test above comes first, so a negative size never reaches this cast. In lookup mode
    // a size of 6 gives three points, 5 fails below, and -2 gives an empty table.
    const std::size_t values = table ? static_cast<std::size_t>(data_size) : 0;
    if (values % 2 != 0) {
        return failure(std::string(texts::unknown_curve));
    }
    axis.points.reserve(values / 2);
    for (std::size_t k = 0; k < values / 2; ++k) {
        // Each point is two consecutive 4-byte floats, so point 2 starts 16 bytes into the table.
        const std::size_t at = ax::data + 8 * k;
        axis.points.push_back(
            Point{bytes::load<float>(record, at), bytes::load<float>(record, at + 4)});
    }
    return axis;
}

std::uint32_t device_count(const ConfigImage& image) {
    return driver::read_counts(image).device_count;
}

// -1 stands for the default settings, so it passes even when the image has no device records. The
// count is widened to signed 64 bits; an unsigned comparison would turn -1 into a huge index.
bool names_device(const ConfigImage& image, std::int64_t index) {
    return index >= -1 && index < static_cast<std::int64_t>(device_count(image));
}

}  // namespace

ConfigImage with_profile(const ConfigImage& image) {
    if (driver::read_counts(image).profile_count != 0) {
        return image;
    }
    ConfigImage out;
    out.reserve(image.size() + layout::profile_size);
    out.insert(out.end(), image.begin(), image.begin() + layout::header_size);
    // The zeroed gap for the new profile must exist before the tail is appended, since everything
    // after the header moves back by `profile_size`.
    out.resize(layout::header_size + layout::profile_size, 0);
    out.insert(out.end(), image.begin() + layout::header_size, image.end());
    driver::write_default_profile(
        bytes::Bytes(out).subspan(layout::header_size, layout::profile_size));
    driver::set_single_profile(out);
    return out;
}

ConfigImage base_image(const std::optional<ConfigImage>& live) {
    return live ? with_profile(*live) : driver::default_image();
}

Result<Preset> profile_to_preset(const ConfigImage& image, std::uint64_t slot) {
    if (slot >= driver::read_counts(image).profile_count) {
        return failure(std::string(texts::slot_gone));
    }
    // The slot was compared with the profile count above, so this lookup stays within the stored
    // profiles.
    const auto record = driver::profile_record(bytes::ConstBytes(image), slot);
    Preset preset;
    preset.name = text::utf8_from_utf16(
        driver::read_text(record.subspan(prof::name, 2 * prof::name_units), prof::name_units));
    auto x = read_axis(record.subspan(prof::x, ax::size));
    if (!x) {
        return failure(std::move(x.error()));
    }
    auto y = read_axis(record.subspan(prof::y, ax::size));
    if (!y) {
        return failure(std::move(y.error()));
    }
    Edit& edit = preset.edit;
    // Assigns only the shared settings part of the edit; the two axes are moved in separately
    // below.
    static_cast<engine::ProfileSettings&>(edit) = engine::load_profile_settings(record);
    edit.x = std::move(*x);
    edit.y = std::move(*y);
    return preset;
}

Result<DeviceEntry> device_entry(const ConfigImage& image, std::int64_t index) {
    if (!names_device(image, index)) {
        return failure(std::string(texts::device_gone));
    }
    const driver::DeviceSettings settings = driver::read_device(image, index);
    DeviceEntry entry;
    entry.index = index;
    entry.name = text::utf8_from_utf16(settings.name);
    entry.id = text::utf8_from_utf16(settings.id);
    entry.config = settings.config;
    entry.profile = driver::device_profile(image, index);
    return entry;
}

Result<ConfigImage> set_device(const ConfigImage& image, std::int64_t index, const Device& device) {
    if (!names_device(image, index)) {
        return failure(std::string(texts::device_gone));
    }
    // Zero is accepted for both numbers, except that `lock_time` needs a nonzero polling value.
    if (device.dpi < 0 || device.polling < 0 || (device.lock_time && device.polling == 0)) {
        return failure(std::string(texts::bad_device));
    }
    ConfigImage out = with_profile(image);
    driver::write_device(out, index, device);
    return out;
}

Result<ConfigImage> set_original(const ConfigImage& image, std::int64_t index, bool enabled) {
    // Unlike `set_device`, an image without profiles is refused here rather than given a default
    // one.
    if (index < -1 || driver::read_counts(image).profile_count == 0 ||
        index >= static_cast<std::int64_t>(device_count(image))) {
        return failure(std::string(texts::pass_device_gone));
    }
    ConfigImage out = image;
    driver::write_original(out, index, enabled);
    return out;
}

kelvane::Status check_slot(const std::optional<ConfigImage>& live, std::uint64_t slot) {
    const std::uint32_t profiles =
        live ? std::max<std::uint32_t>(driver::read_counts(*live).profile_count, 1) : 1;
    if (slot >= profiles) {
        return failure(std::string(texts::slot_gone));
    }
    return {};
}

}  // namespace kelvane::model
