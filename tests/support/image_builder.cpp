/*
 * Builds driver configuration images in memory for tests, either from a spec or with numbered
 * names in a wanted count or size. An image is one block of bytes: a header with the default
 * config and both counts, then all profile records, then all device records. It is first sized and
 * zeroed, and the records are then filled in place through spans into it, so it must not be
 * resized while such a span is in use.
 */
#include "support/image_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/profile_bytes.hpp"

namespace kelvane::test {

namespace {

namespace hdr = driver::image_layout;
namespace cfg = driver::image_layout::config;
namespace dev = driver::image_layout::device;

// A DeviceConfig block as the driver writes it, the limits at their defaults.
void put_config(std::span<std::uint8_t> block, const driver::Device& config) {
    bytes::store_flag(block, cfg::disabled, config.disabled);
    bytes::store_flag(block, cfg::original, config.original);
    bytes::store_flag(block, cfg::lock_time, config.lock_time);
    bytes::store<std::int32_t>(block, cfg::dpi, config.dpi);
    bytes::store<std::int32_t>(block, cfg::polling, config.polling);
    bytes::store<double>(block, cfg::limit_low, 0.0625);
    bytes::store<double>(block, cfg::limit_high, 100.0);
}

// A zeroed image of the right size with its header written.
driver::ConfigImage framed(std::size_t profiles, std::size_t devices,
                           const driver::Device& defaults) {
    // The size is fixed here by the counts: 2 profiles and 1 device take the header, two profile
    // records and one device record.
    driver::ConfigImage image(
        layout::header_size + profiles * layout::profile_size + devices * layout::device_size, 0);
    put_config(std::span(image).subspan(hdr::default_config, cfg::size), defaults);
    bytes::store<std::uint32_t>(image, hdr::profile_count, static_cast<std::uint32_t>(profiles));
    bytes::store<std::uint32_t>(image, hdr::device_count, static_cast<std::uint32_t>(devices));
    return image;
}

std::span<std::uint8_t> profile_at(driver::ConfigImage& image, std::size_t k) {
    return std::span(image).subspan(layout::header_size + k * layout::profile_size,
                                    layout::profile_size);
}

// The profile count is needed because devices start after the last profile: with 3 profiles,
// device 1 lies past the header, three profile records and one device record.
std::span<std::uint8_t> device_at(driver::ConfigImage& image, std::size_t profiles, std::size_t k) {
    return std::span(image).subspan(
        layout::header_size + profiles * layout::profile_size + k * layout::device_size,
        layout::device_size);
}

void put_device(std::span<std::uint8_t> record, const DeviceSpec& spec) {
    put_text(record.subspan(dev::name), dev::name_units, spec.name);
    put_text(record.subspan(dev::profile), dev::profile_units, spec.profile);
    put_text(record.subspan(dev::id), dev::id_units, spec.id);
    put_config(record.subspan(dev::config, cfg::size), spec.config);
}

std::u16string numbered(std::u16string_view prefix, std::size_t k) {
    std::u16string text(prefix);
    // Decimal digits are ASCII, so each char widens to the same UTF-16 unit: a prefix and 12 give
    // the prefix followed by 12.
    for (const char c : std::to_string(k)) {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

}  // namespace

ProfileEdit set_f64(std::size_t offset, double value) {
    // Offset and value are captured by copy, so the edit can be applied after this call has
    // returned. The offset counts from the start of the profile record.
    return [offset, value](std::span<std::uint8_t> profile) {
        bytes::store<double>(profile, offset, value);
    };
}

ProfileEdit set_flag(std::size_t offset, bool value) {
    return [offset, value](std::span<std::uint8_t> profile) {
        bytes::store_flag(profile, offset, value);
    };
}

void put_text(std::span<std::uint8_t> field, std::size_t units, std::u16string_view text) {
    if (text.size() > units) {
        throw std::length_error("text longer than its field");
    }
    // Lengths count UTF-16 units of two bytes: a field of 4 units has 8 bytes cleared, and a text
    // of 2 units then fills the first 4. Clearing first removes a longer earlier text. A text that
    // fills the field leaves no zero unit after it.
    std::fill_n(field.begin(), 2 * units, std::uint8_t{0});
    for (std::size_t k = 0; k < text.size(); ++k) {
        bytes::store<std::uint16_t>(field, 2 * k, text[k]);
    }
}

driver::ConfigImage build_image(const ImageSpec& spec) {
    driver::ConfigImage image = framed(spec.profiles.size(), spec.devices.size(), spec.defaults);
    const ProfileBytes fresh = default_profile();
    for (std::size_t k = 0; k < spec.profiles.size(); ++k) {
        const auto record = profile_at(image, k);
        std::ranges::copy(fresh, record.begin());
        put_text(record.subspan(layout::profile::name), layout::profile::name_units,
                 spec.profiles[k].name);
        // The edit runs last, so it can change the defaults and even the name just written.
        if (spec.profiles[k].edit) {
            spec.profiles[k].edit(record);
        }
    }
    for (std::size_t k = 0; k < spec.devices.size(); ++k) {
        put_device(device_at(image, spec.profiles.size(), k), spec.devices[k]);
    }
    return image;
}

driver::ConfigImage generated_image(std::size_t profiles, std::size_t devices) {
    driver::ConfigImage image = framed(profiles, devices, {});
    const ProfileBytes fresh = default_profile();
    for (std::size_t k = 0; k < profiles; ++k) {
        const auto record = profile_at(image, k);
        std::ranges::copy(fresh, record.begin());
        put_text(record.subspan(layout::profile::name), layout::profile::name_units,
                 numbered(u"profile ", k));
    }
    // Devices share the profiles in turn: with 4 profiles, device 5 names profile 1. With no
    // profiles the name is empty, which also avoids a remainder by zero.
    for (std::size_t k = 0; k < devices; ++k) {
        put_device(device_at(image, profiles, k),
                   DeviceSpec{.name = numbered(u"mouse ", k),
                              .id = numbered(u"HID\\VID_0000&PID_0000\\", k),
                              .profile = profiles == 0 ? u"" : numbered(u"profile ", k % profiles),
                              .config = {}});
    }
    return image;
}

driver::ConfigImage image_of_size(std::size_t bytes) {
    // Four profiles and one device per group; the rest filled with profiles.
    constexpr std::size_t group = 4 * layout::profile_size + layout::device_size;
    // The sizes are unsigned, so a request smaller than the header must not be subtracted from.
    const std::size_t room = bytes > layout::header_size ? bytes - layout::header_size : 0;
    const std::size_t groups = room / group;
    const std::size_t extra = (room - groups * group) / layout::profile_size;
    // Room for two groups and one more profile record gives 4 * 2 + 1 = 9 profiles and 2 devices.
    // What is left over is less than a profile record, so the image stays within the wanted size,
    // except that a small request still gets one profile and may come out larger.
    return generated_image(std::max<std::size_t>(4 * groups + extra, 1), groups);
}

}  // namespace kelvane::test
