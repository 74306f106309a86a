/*
 * Describes a few fixed configurations as data and turns them into image bytes. Each function
 * ending in _spec returns the description, and its partner passes that to build_image, so a test
 * can check an image against the description it came from. Nothing is kept between calls: a caller
 * may change the spec it gets without affecting another test.
 */
#include "support/images.hpp"

#include <utility>

#include "engine/bytes.hpp"
#include "engine/derive_profile.hpp"
#include "engine/mode.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::test::images {

ImageSpec default_config_spec() {
    return {.profiles = {ProfileSpec{}}, .devices = {}, .defaults = {}};
}

driver::ConfigImage default_config() {
    return build_image(default_config_spec());
}

ImageSpec two_profiles_two_devices_spec() {
    // Devices refer to profiles by name, so these strings must match exactly: "Мышь" resolves to
    // profile index 1 and the unnamed mouse to index 0.
    return {.profiles = {ProfileSpec{}, ProfileSpec{.name = u"Игры"}},
            .devices = {DeviceSpec{.name = u"Мышь",
                                   .id = u"HID\\VID_046D&PID_C08B",
                                   .profile = u"Игры",
                                   .config = {.dpi = 1600, .polling = 1000}},
                        DeviceSpec{.name = u"",
                                   .id = u"HID\\VID_1234&PID_5678",
                                   .profile = u"default",
                                   .config = {}}},
            .defaults = {}};
}

driver::ConfigImage two_profiles_two_devices() {
    return build_image(two_profiles_two_devices_spec());
}

ImageSpec demo_spec() {
    const auto natural = [](std::span<std::uint8_t> profile) {
        // Offsets in layout::axis count from the start of an axis, hence the narrowed span;
        // output_dpi below is an offset into the whole record. Only the x axis is given the curve.
        const auto x = profile.subspan(layout::profile::x, layout::axis::size);
        bytes::store<std::int32_t>(x, layout::axis::mode,
                                   std::to_underlying(engine::Mode::natural));
        bytes::store<double>(x, layout::axis::decay, 0.08);
        bytes::store<double>(x, layout::axis::limit, 1.8);
        bytes::store<double>(profile, layout::profile::output_dpi, 1200);
        // Comes last because it works from the whole record, which must already hold the mode,
        // decay, limit and DPI stored above.
        engine::derive_profile(profile);
    };
    return {.profiles = {ProfileSpec{}, ProfileSpec{.name = u"Игровой", .edit = natural}},
            .devices = {DeviceSpec{.name = u"Демонстрационная мышь",
                                   .id = u"Virtual core XTEST pointer",
                                   .profile = u"Игровой",
                                   .config = {.dpi = 800, .polling = 1000}},
                        DeviceSpec{.name = u"",
                                   .id = u"PixArt USB Optical Mouse",
                                   .profile = u"default",
                                   .config = {.lock_time = true, .dpi = 1600, .polling = 500}}},
            .defaults = {}};
}

driver::ConfigImage demo() {
    return build_image(demo_spec());
}

ImageSpec unnamed_device_spec() {
    return {.profiles = {ProfileSpec{}},
            .devices = {DeviceSpec{.name = u"", .id = u"HID\\MOUSE", .profile = u"", .config = {}}},
            .defaults = {}};
}

driver::ConfigImage unnamed_device() {
    return build_image(unnamed_device_spec());
}

}  // namespace kelvane::test::images
