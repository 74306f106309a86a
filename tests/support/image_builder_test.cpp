#include "support/image_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver/config_image.hpp"
#include "model/conversion.hpp"
#include "model/edit_checks.hpp"
#include "support/images.hpp"
#include "support/profile_bytes.hpp"
#include "text/utf8.hpp"

namespace kelvane::test {
namespace {

// The builder's records are written from the layout; they must be the
// driver's own defaults, or every image built from them tests something else.
TEST(ImageBuilder, DefaultsAreTheDrivers) {
    EXPECT_EQ(images::default_config(), driver::default_image());
    driver::ConfigImage record(layout::profile_size);
    driver::write_default_profile(record);
    const ProfileBytes fresh = default_profile();
    EXPECT_TRUE(std::ranges::equal(record, fresh));
}

struct Named {
    const char* name;
    ImageSpec spec;
};

// Every image frames, every profile converts to an edit and back to the same
// bytes, and every device reads back as described.
TEST(ImageBuilder, ImagesFrameAndRoundTrip) {
    // clang-format off
    const Named cases[] = {
        {"default_config", images::default_config_spec()},
        {"two_profiles_two_devices", images::two_profiles_two_devices_spec()},
        {"demo", images::demo_spec()},
        {"unnamed_device", images::unnamed_device_spec()},
        {"devices_only", ImageSpec{.profiles = {}, .devices = {DeviceSpec{.name = u"A", .id = u"1"}}}},
        {"defaults_set", ImageSpec{.profiles = {ProfileSpec{}}, .devices = {}, .defaults = {.original = true, .dpi = 400}}},
    };
    // clang-format on
    for (const Named& c : cases) {
        SCOPED_TRACE(c.name);
        const driver::ConfigImage image = build_image(c.spec);
        const auto size = driver::check_frame_exact(image);
        ASSERT_TRUE(size) << size.error();
        for (std::size_t k = 0; k < c.spec.profiles.size(); ++k) {
            const auto preset = model::profile_to_preset(image, k);
            ASSERT_TRUE(preset) << preset.error();
            EXPECT_EQ(preset->name, text::utf8_from_utf16(c.spec.profiles[k].name));
            const auto back = model::apply_edit(image, k, preset->edit);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, image) << "profile " << k;
        }
        EXPECT_EQ(driver::read_device(image, -1).config, c.spec.defaults);
        for (std::size_t k = 0; k < c.spec.devices.size(); ++k) {
            const DeviceSpec& device = c.spec.devices[k];
            const auto read = driver::read_device(image, static_cast<std::int64_t>(k));
            EXPECT_EQ(read.name, device.name);
            EXPECT_EQ(read.id, device.id);
            EXPECT_EQ(read.config, device.config);
            const auto match = driver::find_device(image, device.id);
            EXPECT_EQ(match.device_index, static_cast<std::int64_t>(k));
            const auto named =
                std::ranges::find(c.spec.profiles, device.profile, &ProfileSpec::name);
            if (!device.profile.empty() && named != c.spec.profiles.end()) {
                EXPECT_EQ(match.profile_index, named - c.spec.profiles.begin());
            }
        }
    }
}

// Benchmarks size their work by these images: they must be as large as asked
// and still frame, up to the driver's limit.
TEST(ImageBuilder, SizedImagesFrame) {
    for (const std::size_t mib : {1U, 16U, 64U}) {
        const std::size_t wanted = mib << 20U;
        const driver::ConfigImage image = image_of_size(wanted);
        SCOPED_TRACE(mib);
        EXPECT_LE(image.size(), wanted);
        EXPECT_GT(image.size() + layout::profile_size, wanted);
        const auto size = driver::check_frame_exact(image);
        ASSERT_TRUE(size) << size.error();
        const auto counts = driver::read_counts(image);
        const auto last = driver::read_device(image, counts.device_count - 1);
        EXPECT_EQ(driver::find_device(image, last.id).profile_index,
                  (counts.device_count - 1) % counts.profile_count);
    }
}

}  // namespace
}  // namespace kelvane::test
