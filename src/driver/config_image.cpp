/*
 * Finds, reads and rewrites records in place inside one flat byte image, without unpacking it into
 * objects. Places of device records are worked out afresh from the header's counts on each call,
 * so check_frame has to accept the bytes first, and a change to profile_count changes where
 * devices are looked for. Text fields end at the first zero unit or at the end of the field, and
 * both the search by id and the profile lookup by name rest on that rule.
 */
#include "driver/config_image.hpp"

#include <algorithm>

#include "driver/texts.hpp"
#include "engine/edit_fields.hpp"
#include "engine/profile_record.hpp"
#include "os/memory.hpp"

namespace kelvane::driver {

namespace {

namespace hdr = image_layout;
namespace cfg = image_layout::config;
namespace dev = image_layout::device;
namespace prof = layout::profile;
namespace ax = layout::axis;

// Offset of the DeviceConfig block named by index (-1: the header's defaults).
std::size_t config_offset(bytes::ConstBytes image, std::int64_t index) {
    if (index < 0) {
        return hdr::default_config;
    }
    // Devices follow all profiles, so the profile count shifts them: with 2 profiles, index 1
    // gives 40 + 2 * 5184 + 1456 + 1424 = 13288.
    const RecordCounts counts = read_counts(image);
    return layout::header_size + layout::profile_size * counts.profile_count +
           layout::device_size * static_cast<std::size_t>(index) + dev::config;
}

// The fill comes first, so bytes that the settings do not cover end up zero instead of keeping old
// content.
void write_default_axis(bytes::Bytes axis) {
    std::fill(axis.begin(), axis.end(), std::uint8_t{0});
    engine::store_axis_settings(axis, engine::AxisSettings{});
}

// Unit-by-unit equality of two text fields up to and including the first
// zero unit, or over the whole array when neither has one.
bool same_text(bytes::ConstBytes a, bytes::ConstBytes b, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        const auto ua = bytes::load<std::uint16_t>(a, 2 * i);
        if (ua != bytes::load<std::uint16_t>(b, 2 * i)) {
            return false;
        }
        // Both units are zero here, as unequal ones have already returned. What follows the end is
        // ignored: 65, 0, 7 equals 65, 0, 9.
        if (ua == 0) {
            return true;
        }
    }
    return true;
}

// The flags of a DeviceConfig count as set when their bit 0 is.
bool device_flag(bytes::ConstBytes block, std::size_t offset) {
    // A stored 2 therefore reads as clear and a stored 3 as set.
    return (block[offset] & 1) != 0;
}

// The stored text has at most 200 units, so a longer id matches no record; it is not cut to fit.
bool id_matches(bytes::ConstBytes field, std::u16string_view id) {
    const std::u16string stored = read_text(field, dev::id_units);
    return stored == id;
}

}  // namespace

RecordSizes record_sizes() {
    return {layout::header_size, layout::profile_size, layout::device_size};
}

// Looks only at the header, so it can be given the header alone to learn how much to read. One
// profile and two devices promise 40 + 5184 + 2 * 1456 = 8136 bytes.
Result<std::size_t> check_frame(bytes::ConstBytes image) {
    if (image.size() < layout::header_size) {
        return failure(std::string(texts::incomplete_header));
    }
    const std::uint64_t profiles = bytes::load<std::uint32_t>(image, hdr::profile_count);
    const std::uint64_t devices = bytes::load<std::uint32_t>(image, hdr::device_count);
    // Counts come from the driver: every step is checked so that a huge count
    // can never wrap around into a small, plausible size.
    std::uint64_t profile_bytes = 0;
    std::uint64_t device_bytes = 0;
    std::uint64_t total = 0;
    // The chain stops at the first failure, so no later step uses a wrapped value. The limit is
    // tested last, on the complete sum.
    if (__builtin_mul_overflow(profiles, std::uint64_t{layout::profile_size}, &profile_bytes) ||
        __builtin_mul_overflow(devices, std::uint64_t{layout::device_size}, &device_bytes) ||
        __builtin_add_overflow(std::uint64_t{layout::header_size}, profile_bytes, &total) ||
        __builtin_add_overflow(total, device_bytes, &total) || total > layout::image_limit) {
        return failure(std::string(texts::too_large));
    }
    return static_cast<std::size_t>(total);
}

// A frame error is passed on as it is. Bytes beyond the promised size are refused just like
// missing ones.
Result<std::size_t> check_frame_exact(bytes::ConstBytes image) {
    auto size = check_frame(image);
    if (size && *size != image.size()) {
        return failure(std::string(texts::size_changed));
    }
    return size;
}

RecordCounts read_counts(bytes::ConstBytes image) {
    return {bytes::load<std::uint32_t>(image, hdr::profile_count),
            bytes::load<std::uint32_t>(image, hdr::device_count)};
}

// Moves no bytes. Afterwards device record 0 is looked for at 40 + 5184 = 5224, so the devices
// have to lie directly behind the first profile.
void set_single_profile(bytes::Bytes image) {
    bytes::store<std::uint32_t>(image, hdr::profile_count, 1);
}

// Clearing the whole record first makes the result independent of what was there: fields not
// stored below, and the units after the name, are zero.
void write_default_profile(bytes::Bytes record) {
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    write_text(record.subspan(prof::name, 2 * prof::name_units), prof::name_units, u"default");
    // Each weight field is a pair of doubles, the second 8 bytes after the first; all four start
    // at 1, which is why the zero fill is not enough.
    bytes::store<double>(record, prof::domain_weights, 1);
    bytes::store<double>(record, prof::domain_weights + 8, 1);
    bytes::store<double>(record, prof::range_weights, 1);
    bytes::store<double>(record, prof::range_weights + 8, 1);
    write_default_axis(record.subspan(prof::x, ax::size));
    write_default_axis(record.subspan(prof::y, ax::size));
    engine::store_profile_settings(record, engine::ProfileSettings{});
    bytes::store<double>(record, prof::lp_norm, 2);
    bytes::store<double>(record, prof::input_smooth, 0);
    bytes::store<double>(record, prof::scale_smooth, 0);
    bytes::store<double>(record, prof::output_smooth, 0);
    bytes::store<double>(record, prof::negative_x_ratio, 1);
    bytes::store<double>(record, prof::negative_y_ratio, 1);
    bytes::store<double>(record, prof::min_speed, 0);
    bytes::store<double>(record, prof::max_speed, 0);
    // Derived: every flag clear, no rotation, and no curve state for mode 6.
    bytes::store<double>(record, prof::rotation_cos, 1);
    bytes::store<double>(record, prof::rotation_sin, 0);
}

// The vector starts zeroed, so the default settings have every flag clear and dpi and polling at
// 0. The size is 40 + 5184 = 5224 bytes, which is what check_frame works out from the counts
// stored here.
ConfigImage default_image() {
    ConfigImage image(layout::header_size + layout::profile_size, 0);
    const bytes::Bytes all(image);
    bytes::store<double>(all, hdr::default_config + cfg::limit_low, 0.0625);
    bytes::store<double>(all, hdr::default_config + cfg::limit_high, 100.0);
    bytes::store<std::uint32_t>(all, hdr::profile_count, 1);
    bytes::store<std::uint32_t>(all, hdr::device_count, 0);
    write_default_profile(all.subspan(layout::header_size, layout::profile_size));
    return image;
}

// Needs no counts, because profiles start right after the header. The result is a view into the
// image and is invalid once the image's storage moves.
bytes::Bytes profile_record(bytes::Bytes image, std::size_t k) {
    return image.subspan(layout::header_size + layout::profile_size * k, layout::profile_size);
}

bytes::ConstBytes profile_record(bytes::ConstBytes image, std::size_t k) {
    return image.subspan(layout::header_size + layout::profile_size * k, layout::profile_size);
}

// Reads profile_count from the image itself, so that count must already be right when a new image
// is being put together.
bytes::Bytes device_record(bytes::Bytes image, std::size_t k) {
    const RecordCounts counts = read_counts(image);
    return image.subspan(
        layout::header_size + layout::profile_size * counts.profile_count + layout::device_size * k,
        layout::device_size);
}

bytes::ConstBytes device_record(bytes::ConstBytes image, std::size_t k) {
    const RecordCounts counts = read_counts(image);
    return image.subspan(
        layout::header_size + layout::profile_size * counts.profile_count + layout::device_size * k,
        layout::device_size);
}

// The same block layout serves the defaults and the devices, so one pass over the field tables
// reads either; only a device record has a name and an id to add.
DeviceSettings read_device(bytes::ConstBytes image, std::int64_t index) {
    const auto block = image.subspan(config_offset(image, index), cfg::size);
    DeviceSettings settings;
    for (const DeviceFlagField& field : device_flag_fields) {
        settings.config.*field.member = device_flag(block, field.offset);
    }
    for (const DeviceNumberField& field : device_number_fields) {
        settings.config.*field.member = bytes::load<std::int32_t>(block, field.offset);
    }
    if (index >= 0) {
        const auto record = device_record(image, static_cast<std::size_t>(index));
        settings.name = read_text(record.subspan(dev::name, 2 * dev::name_units), dev::name_units);
        settings.id = read_text(record.subspan(dev::id, 2 * dev::id_units), dev::id_units);
    }
    return settings;
}

// Uses the same tables as read_device, so a field added to them is both read and written. Name, id
// and profile of the record are not touched.
void write_device(bytes::Bytes image, std::int64_t index, const Device& device) {
    const auto block = image.subspan(config_offset(image, index), cfg::size);
    for (const DeviceFlagField& field : device_flag_fields) {
        bytes::store_flag(block, field.offset, device.*field.member);
    }
    for (const DeviceNumberField& field : device_number_fields) {
        bytes::store<std::int32_t>(block, field.offset, device.*field.member);
    }
}

void write_original(bytes::Bytes image, std::int64_t index, bool original) {
    const auto block = image.subspan(config_offset(image, index), cfg::size);
    bytes::store_flag(block, cfg::original, original);
}

// Names are compared in record order, so of two profiles with the same name the first is used.
std::uint32_t device_profile(bytes::ConstBytes image, std::int64_t index) {
    if (index < 0) {
        return 0;
    }
    const RecordCounts counts = read_counts(image);
    const auto record = device_record(image, static_cast<std::size_t>(index));
    const auto wanted = record.subspan(dev::profile, 2 * dev::profile_units);
    // An empty name skips the search; otherwise it would match a profile whose own name is empty,
    // which need not be the first.
    const bool named = bytes::load<std::uint16_t>(wanted, 0) != 0;
    for (std::uint32_t p = 0; named && p < counts.profile_count; ++p) {
        const auto name = profile_record(image, p).subspan(prof::name, 2 * prof::name_units);
        if (same_text(name, wanted, prof::name_units)) {
            return p;
        }
    }
    // An unnamed or unknown profile: the driver applies the first.
    return 0;
}

// Starts from the default settings and lets the first device record with this id replace them.
// Without such a record, device_index stays -1 and the profile is number 0.
DeviceMatch find_device(bytes::ConstBytes image, std::u16string_view id) {
    const RecordCounts counts = read_counts(image);
    DeviceMatch match;
    const auto defaults = image.subspan(hdr::default_config, cfg::size);
    match.disabled = device_flag(defaults, cfg::disabled);
    match.original = device_flag(defaults, cfg::original);

    for (std::uint32_t k = 0; k < counts.device_count; ++k) {
        const auto record = device_record(image, k);
        if (!id_matches(record.subspan(dev::id, 2 * dev::id_units), id)) {
            continue;
        }
        match.device_index = k;
        const auto config = record.subspan(dev::config, cfg::size);
        // The record's flags replace the defaults and are not combined with them: a mouse can be
        // enabled here while the defaults disable it.
        match.disabled = device_flag(config, cfg::disabled);
        match.original = device_flag(config, cfg::original);

        match.profile_index = device_profile(image, k);
        break;
    }

    // Without a profile there is nothing to report; the values stay zero and
    // the mouse is not suitable for calibration.
    if (counts.profile_count == 0) {
        // Returning here also keeps profile_record from being asked for a record 0 that does not
        // exist. The flags found above are still reported.
        return match;
    }
    const auto profile = profile_record(image, match.profile_index);
    match.rotation = bytes::load<double>(profile, prof::rotation);
    match.yx_ratio = bytes::load<double>(profile, prof::yx_ratio);
    match.negative_x_ratio = bytes::load<double>(profile, prof::negative_x_ratio);
    match.negative_y_ratio = bytes::load<double>(profile, prof::negative_y_ratio);
    // All four conditions must hold. A NaN in any of the three numbers fails its comparison, so
    // such a profile counts as unsuitable.
    match.suitable = bytes::load_flag(profile, prof::whole) &&
                     bytes::load<double>(profile, prof::snap) == 0 &&
                     bytes::load<double>(profile, prof::output_dpi) > 0 && match.yx_ratio > 0;
    return match;
}

std::u16string read_text(bytes::ConstBytes field, std::size_t units) {
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = bytes::load<std::uint16_t>(field, 2 * i);
        if (unit == 0) {
            break;
        }
        text.push_back(static_cast<char16_t>(unit));
    }
    return text;
}

// A text of units or more fills the field with no closing zero, which read_text accepts: "abcd" in
// a field of 3 is stored and read back as "abc". A zero inside the text ends it when it is read
// back.
void write_text(bytes::Bytes field, std::size_t units, std::u16string_view text) {
    const std::size_t used = std::min(units, text.size());
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t unit = i < used ? static_cast<std::uint16_t>(text[i]) : 0;
        bytes::store<std::uint16_t>(field, 2 * i, unit);
    }
}

void reserve_image(ConfigImage& image, std::size_t size) {
    image.reserve(size);
    // Asked for after reserve, which may move the storage, and only for the unused tail, where the
    // coming bytes will be written.
    os::prefer_large_pages(image.data() + image.size(), image.capacity() - image.size());
}

}  // namespace kelvane::driver
