/*
 * Assembles raw image bytes in two stages. Profiles and devices are first made as separate byte
 * records, which a test may still alter, and image_of then lays them out behind a header and sets
 * the counts. Changes to a record have to come before that call, because its bytes are copied.
 */
#pragma once

// Builds configuration images for the tests from default records.

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::wire::testing {

using Record = std::vector<std::uint8_t>;

inline Record default_profile() {
    Record record(layout::profile_size);
    driver::write_default_profile(record);
    return record;
}

inline Record device(std::u16string_view name, std::u16string_view id,
                     const driver::Device& config = {}) {
    namespace dev = driver::image_layout::device;
    // Starts at zero, so bytes that no store below touches stay zero.
    Record record(layout::device_size, 0);
    const bytes::Bytes all(record);
    // Field lengths are in UTF-16 units, so the byte span is twice as long.
    driver::write_text(all.subspan(dev::name, 2 * dev::name_units), dev::name_units, name);
    driver::write_text(all.subspan(dev::id, 2 * dev::id_units), dev::id_units, id);
    namespace cfg = driver::image_layout::config;
    bytes::store_flag(all, dev::config + cfg::disabled, config.disabled);
    bytes::store_flag(all, dev::config + cfg::original, config.original);
    bytes::store_flag(all, dev::config + cfg::lock_time, config.lock_time);
    bytes::store<std::int32_t>(all, dev::config + cfg::dpi, config.dpi);
    bytes::store<std::int32_t>(all, dev::config + cfg::polling, config.polling);
    // The two limits are constants here and do not come from config.
    bytes::store<double>(all, dev::config + driver::image_layout::config::limit_low, 0.0625);
    bytes::store<double>(all, dev::config + driver::image_layout::config::limit_high, 100.0);
    return record;
}

// A header like the default image's, then the given records.
inline driver::ConfigImage image_of(const std::vector<Record>& profiles,
                                    const std::vector<Record>& devices) {
    driver::ConfigImage image = driver::default_image();
    // Drops whatever follows the header, so the records start right at header_size, profiles
    // before devices.
    image.resize(layout::header_size);
    for (const Record& record : profiles) {
        image.insert(image.end(), record.begin(), record.end());
    }
    for (const Record& record : devices) {
        image.insert(image.end(), record.begin(), record.end());
    }
    // Replaces the default image's counts, which need not match the records just appended.
    bytes::store<std::uint32_t>(image, driver::image_layout::profile_count,
                                static_cast<std::uint32_t>(profiles.size()));
    bytes::store<std::uint32_t>(image, driver::image_layout::device_count,
                                static_cast<std::uint32_t>(devices.size()));
    return image;
}

// Works in place on a record that already has its full size; 512 bytes hold 256 UTF-16 units.
inline void set_name(Record& profile, std::u16string_view name) {
    driver::write_text(bytes::Bytes(profile).subspan(layout::profile::name, 512),
                       layout::profile::name_units, name);
}

}  // namespace kelvane::wire::testing
