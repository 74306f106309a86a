/*
 * Checks the configuration image byte by byte: a 40-byte header with two record counts, then
 * profiles of 5184 bytes, then devices of 1456. Small helpers build images as raw bytes, so what
 * the library reads or writes can be held against offsets worked out by hand. The frame comes
 * first, because the counts in the header decide where a record lies; default contents, in-place
 * access and text fields follow. The last tests take a device id through find_device to a device
 * record, and from the profile name in it to a profile.
 */
#include "driver/config_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/image_builder.hpp"

namespace kelvane::driver {
namespace {

namespace cfg = image_layout::config;
namespace dev = image_layout::device;
namespace prof = layout::profile;

constexpr const char* short_header = "Неполный заголовок конфигурации.";
constexpr const char* too_large = "Слишком большая конфигурация драйвера.";
constexpr const char* size_changed = "Размер конфигурации изменился при чтении.";

// Makes a zeroed image of the given length and stores just the two counts. The length doesn't
// follow from the counts, so a test can announce records that aren't there. A length of at least
// 40 leaves room for both counts.
ConfigImage header_with(std::uint32_t profiles, std::uint32_t devices, std::size_t length = 40) {
    ConfigImage image(length, 0);
    bytes::store<std::uint32_t>(image, image_layout::profile_count, profiles);
    bytes::store<std::uint32_t>(image, image_layout::device_count, devices);
    return image;
}

// An image whose every byte is noise except the counts, so that any byte a
// writer should not touch is easy to catch.
ConfigImage noisy_image(std::uint32_t profiles, std::uint32_t devices) {
    ConfigImage image(40 + 5184 * profiles + 1456 * devices);
    std::mt19937 noise(7);
    for (auto& b : image) {
        b = static_cast<std::uint8_t>(noise());
    }
    // The counts go in after the noise, because device records are found through the profile count
    // and a random one would point far outside the image.
    bytes::store<std::uint32_t>(image, image_layout::profile_count, profiles);
    bytes::store<std::uint32_t>(image, image_layout::device_count, devices);
    return image;
}

void set_profile_name(ConfigImage& image, std::size_t k, std::u16string_view name) {
    write_text(profile_record(bytes::Bytes(image), k).subspan(prof::name, 512), 256, name);
}

// The offset is in bytes from the start of device record k, while units counts UTF-16 units of two
// bytes. The record is found through the profile count in the header, so that count must be right
// before this is called.
void set_device_text(ConfigImage& image, std::size_t k, std::size_t offset, std::size_t units,
                     std::u16string_view text) {
    write_text(device_record(bytes::Bytes(image), k).subspan(offset, 2 * units), units, text);
}

TEST(FrameCheck, SizesAndFailures) {
    struct Case {
        std::uint32_t profiles;
        std::uint32_t devices;
        std::size_t length;
        std::string expected;  // a size in decimal, or the failure text
    };
    // The size limit is tested before the length. 12945 profiles make 40 + 12945 * 5184 =
    // 67,106,920 bytes, under 64 MiB (67,108,864), so the 40-byte buffer fails on its length. One
    // profile more makes 67,112,104 and fails on the limit, although its length is wrong too. With
    // counts of 4294967295 the true size needs 64 bits: both together come to about 2.9e13.
    const Case cases[] = {
        {0, 0, 40, "40"},
        {1, 0, 5224, "5224"},
        {1, 0, 5223, size_changed},
        {1, 0, 5225, size_changed},
        {0, 0, 41, size_changed},
        {2, 3, 40 + 2 * 5184 + 3 * 1456, std::to_string(40 + 2 * 5184 + 3 * 1456)},
        {12945, 0, 40, size_changed},
        {12946, 0, 40, too_large},
        {4294967295u, 0, 40, too_large},
        {0, 4294967295u, 40, too_large},
        {4294967295u, 4294967295u, 40, too_large},
        {0, 46092, 40, too_large},  // 67,109,992 bytes
    };
    for (const Case& c : cases) {
        const ConfigImage image = header_with(c.profiles, c.devices, c.length);
        const auto size = check_frame_exact(image);
        const std::string got = size ? std::to_string(*size) : size.error();
        EXPECT_EQ(got, c.expected)
            << c.profiles << " profiles, " << c.devices << " devices, " << c.length << " bytes";
    }
}

// check_frame gets a header without its records and returns the size of the whole image, so a
// reader can learn how much to ask for before it has the rest.
TEST(FrameCheck, FirstFormReadsOnlyTheHeader) {
    EXPECT_EQ(check_frame(header_with(12945, 0)).value(), 67'106'920u);
    EXPECT_EQ(check_frame(header_with(0, 46091)).value(), 67'108'536u);
    EXPECT_EQ(check_frame(header_with(12946, 0)).error(), too_large);
    EXPECT_EQ(check_frame(header_with(1, 0)).value(), 5224u);

    const ConfigImage short_image(39, 0);
    EXPECT_EQ(check_frame(short_image).error(), short_header);
    EXPECT_EQ(check_frame_exact(short_image).error(), short_header);
    EXPECT_EQ(check_frame(ConfigImage{}).error(), short_header);
}

TEST(DefaultImage, HeaderBytes) {
    const ConfigImage image = default_image();
    ASSERT_EQ(image.size(), 5224u);
    // The expected header is written at plain numeric offsets, so a field that moves in the
    // library shows up here. Bytes not stored below, the device count among them, must be zero.
    std::uint8_t expected[40] = {};
    bytes::store<double>(expected, 16, 0.0625);
    bytes::store<double>(expected, 24, 100.0);
    bytes::store<std::uint32_t>(expected, 32, 1);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 40, std::begin(expected)));
    EXPECT_EQ(check_frame_exact(image).value(), 5224u);
    const RecordCounts counts = read_counts(image);
    EXPECT_EQ(counts.profile_count, 1u);
    EXPECT_EQ(counts.device_count, 0u);
}

TEST(DefaultImage, ProfileRecord) {
    const ConfigImage image = default_image();
    const auto p = profile_record(bytes::ConstBytes(image), 0);
    EXPECT_EQ(read_text(p.subspan(prof::name, 512), 256), u"default");
    EXPECT_EQ(bytes::load<std::uint16_t>(p, 14), 0u);  // terminator after "default"
    for (std::size_t off : {prof::domain_weights, prof::domain_weights + 8, prof::range_weights,
                            prof::range_weights + 8, prof::yx_ratio, prof::negative_x_ratio,
                            prof::negative_y_ratio, prof::rotation_cos}) {
        EXPECT_EQ(bytes::load<double>(p, off), 1.0) << off;
    }
    EXPECT_EQ(bytes::load<double>(p, prof::lp_norm), 2.0);
    EXPECT_EQ(bytes::load<double>(p, prof::output_dpi), 1000.0);
    EXPECT_EQ(p[prof::whole], 1);
    // Reserved bytes, derived flags, the sine and both curve states are zero.
    for (std::size_t off = prof::whole + 1; off < prof::lp_norm; ++off) {
        EXPECT_EQ(p[off], 0) << off;
    }
    for (std::size_t off = prof::rotate_on; off < prof::rotation_cos; ++off) {
        EXPECT_EQ(p[off], 0) << off;
    }
    for (std::size_t off = prof::rotation_sin; off < layout::profile_size; ++off) {
        ASSERT_EQ(p[off], 0) << off;
    }

    struct Field {
        std::size_t offset;
        double value;
    };
    const Field axis_defaults[] = {
        {layout::axis::offset, 0},
        {layout::axis::output_offset, 0},
        {layout::axis::acceleration, 0.005},
        {layout::axis::decay, 0.1},
        {layout::axis::gamma, 1},
        {layout::axis::motivity, 1.5},
        {layout::axis::exponent, 2},
        {layout::axis::scale, 1},
        {layout::axis::power, 0.05},
        {layout::axis::limit, 1.5},
        {layout::axis::sync, 5},
        {layout::axis::smooth, 0.5},
        {layout::axis::cap_in, 15},
        {layout::axis::cap_out, 1.5},
    };
    for (std::size_t axis : {prof::x, prof::y}) {
        const auto a = p.subspan(axis, layout::axis::size);
        EXPECT_EQ(bytes::load<std::int32_t>(a, layout::axis::mode), 6);
        EXPECT_EQ(a[layout::axis::gain], 1);
        EXPECT_EQ(a[5] | a[6] | a[7], 0);
        EXPECT_EQ(bytes::load<std::int32_t>(a, layout::axis::cap_mode), 2);
        EXPECT_EQ(bytes::load<std::int32_t>(a, layout::axis::data_size), 0);
        for (const Field& f : axis_defaults) {
            EXPECT_EQ(bytes::load<double>(a, f.offset), f.value) << axis << "+" << f.offset;
        }
        for (std::size_t off = layout::axis::data; off < layout::axis::size; ++off) {
            ASSERT_EQ(a[off], 0) << off;
        }
    }
}

TEST(RecordCounts, SingleProfileKeepsDevices) {
    ConfigImage image = header_with(0, 3);
    set_single_profile(image);
    EXPECT_EQ(read_counts(image).profile_count, 1u);
    EXPECT_EQ(read_counts(image).device_count, 3u);
}

// Records are views into the image, so addresses are compared and not contents. Profile 2 starts
// at 40 + 2 * 5184 = 10408, and device 0 follows all three profiles at 40 + 3 * 5184 = 15592.
TEST(ProfileAccess, RecordKInPlace) {
    ConfigImage image = noisy_image(3, 1);
    auto record = profile_record(bytes::Bytes(image), 2);
    EXPECT_EQ(record.data(), image.data() + 40 + 2 * 5184);
    EXPECT_EQ(record.size(), 5184u);
    EXPECT_EQ(device_record(bytes::ConstBytes(image), 0).data(), image.data() + 40 + 3 * 5184);
}

// Writes to one DeviceConfig change only the bytes they own.
TEST(DeviceWrite, LeavesNeighboursByteIdentical) {
    const ConfigImage before = noisy_image(2, 4);
    for (const std::int64_t index :
         {std::int64_t{-1}, std::int64_t{0}, std::int64_t{2}, std::int64_t{3}}) {
        // Index -1 means the DeviceConfig in the header, at byte 0. Another index skips the
        // header, both profiles and the devices before it: index 2 gives 40 + 10368 + 2912 =
        // 13320, plus the offset of the config within the record.
        const std::size_t block =
            index < 0 ? 0 : 40 + 2 * 5184 + 1456 * static_cast<std::size_t>(index) + dev::config;

        ConfigImage image = before;
        write_device(image, index, Device{true, false, true, 800, 1000});
        for (std::size_t i = 0; i < image.size(); ++i) {
            // A DeviceConfig spans 12 bytes: three flags in bytes 0 to 2 and two numbers after
            // byte 3. Byte 3 belongs to none of them, so it has to keep its noise.
            const bool owned = i >= block && i < block + 12 && i != block + 3;
            if (!owned) {
                ASSERT_EQ(image[i], before[i]) << "index " << index << ", byte " << i;
            }
        }
        const Device read = read_device(image, index).config;
        EXPECT_EQ(read, (Device{true, false, true, 800, 1000}));
        // The flags are checked as raw bytes too: read_device looks at bit 0 only and would also
        // accept a flag stored as 0x11.
        EXPECT_EQ(image[block], 1);
        EXPECT_EQ(image[block + 1], 0);
        EXPECT_EQ(image[block + 2], 1);

        ConfigImage flipped = before;
        write_original(flipped, index, true);
        for (std::size_t i = 0; i < flipped.size(); ++i) {
            ASSERT_EQ(flipped[i], i == block + 1 ? 1 : before[i])
                << "index " << index << ", byte " << i;
        }
        write_original(flipped, index, false);
        EXPECT_EQ(flipped[block + 1], 0);
    }
}

TEST(DeviceRead, DefaultsAndRecords) {
    // The header has device settings but no texts, so index -1 gives an empty name and id.
    const DeviceSettings fresh = read_device(default_image(), -1);
    EXPECT_EQ(fresh.config, Device{});
    EXPECT_TRUE(fresh.name.empty());
    EXPECT_TRUE(fresh.id.empty());

    ConfigImage image =
        test::build_image({.profiles = {{}},
                           .devices = {{},
                                       {.name = u"Мышь",
                                        .id = u"HID\\VID_1234&PID_5678",
                                        .config = Device{false, true, false, -5, 125}}}});
    // Device flags count by their bit 0.
    image[40 + 5184 + 1456 + dev::config + 0] = 0x10;
    // 0x11 has bit 0 set and reads as true, though the record was built with false. The 0x10 above
    // has it clear and still reads as false.
    image[40 + 5184 + 1456 + dev::config + 2] = 0x11;
    const DeviceSettings second = read_device(image, 1);
    EXPECT_EQ(second.config, (Device{false, true, true, -5, 125}));
    EXPECT_EQ(second.name, u"Мышь");
    EXPECT_EQ(second.id, u"HID\\VID_1234&PID_5678");
    EXPECT_EQ(read_device(image, 0).config, Device{});
}

TEST(TextField, ReadsToFirstZeroOrWholeArray) {
    // Four UTF-16 units, low byte first: a, b, 0, c. Reading stops at the zero and gives ab. Once
    // byte 4 is z there is no terminator, and the field's end stops it instead.
    std::uint8_t field[8] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
    EXPECT_EQ(read_text(field, 4), u"ab");
    field[4] = 'z';
    EXPECT_EQ(read_text(field, 4), u"abzc");

    // A shorter text has to clear the rest of the field, or units of the old text would stay in
    // the image behind the new one.
    write_text(field, 4, u"q");
    EXPECT_EQ(read_text(field, 4), u"q");
    for (std::size_t i = 2; i < 8; ++i) {
        EXPECT_EQ(field[i], 0) << i;
    }
    write_text(field, 4, u"\xD800xyz!");  // surrogates are carried as plain units
    EXPECT_EQ(read_text(field, 4), std::u16string(u"\xD800xyz"));
}

// The framework makes a new object for each test, so a test can change the image without affecting
// the next. The ids choose the path through find_device: USB\A stands in two records, full_id
// leads to the turned profile, and an unknown id falls back to the header's flags.
class FindDevice : public ::testing::Test {
  protected:
    // Three profiles and three devices; profile 2 is turned by 30 degrees.
    void SetUp() override {
        const auto turned = [](bytes::Bytes games) {
            bytes::store<double>(games, prof::rotation, 30);
            bytes::store<double>(games, prof::yx_ratio, 1.25);
            bytes::store<double>(games, prof::negative_x_ratio, 0.5);
            bytes::store<double>(games, prof::negative_y_ratio, 2);
        };
        image = test::build_image(
            {.profiles = {{}, {.name = u"office"}, {.name = u"games", .edit = turned}},
             .devices = {{.id = u"USB\\A", .profile = u"nothing-like-it"},
                         {.id = full_id, .profile = u"games", .config = {.original = true}},
                         // shadowed by device 0
                         {.id = u"USB\\A", .profile = u"office"}},
             .defaults = {.disabled = true, .original = true}});
    }

    ConfigImage image;
    // The id fills its field of 200 units and leaves no room for a terminator. Its last unit alone
    // is a Z, so a comparison that stopped after 199 units would be caught.
    const std::u16string full_id = std::u16string(199, u'x') + u"Z";
};

TEST_F(FindDevice, MatchesTheFull200UnitId) {
    const DeviceMatch match = find_device(image, full_id);
    EXPECT_EQ(match.device_index, 1);
    EXPECT_EQ(match.profile_index, 2u);
    EXPECT_FALSE(match.disabled);
    EXPECT_TRUE(match.original);
    EXPECT_EQ(match.rotation, 30);
    EXPECT_EQ(match.yx_ratio, 1.25);
    EXPECT_EQ(match.negative_x_ratio, 0.5);
    EXPECT_EQ(match.negative_y_ratio, 2);
    EXPECT_TRUE(match.suitable);

    // Only bit 0 of a device flag counts.
    device_record(bytes::Bytes(image), 1)[dev::config] = 0x02;
    EXPECT_FALSE(find_device(image, full_id).disabled);
    device_record(bytes::Bytes(image), 1)[dev::config] = 0x03;
    EXPECT_TRUE(find_device(image, full_id).disabled);

    // A prefix or an extension of a full-length id is another mouse.
    EXPECT_EQ(find_device(image, std::u16string(199, u'x')).device_index, -1);
    // 201 units don't fit the field; cutting the id to 200 before comparing would wrongly match
    // device 1.
    EXPECT_EQ(find_device(image, full_id + u"!").device_index, -1);
}

TEST_F(FindDevice, FallsBackToProfileZero) {
    // First match wins: device 0 names no existing profile.
    const DeviceMatch first = find_device(image, u"USB\\A");
    // Device 2 has the same id but names office, which is profile 1, so a search that took the
    // last match would give other indexes. The unknown profile name leads to profile 0, while the
    // flags still come from the device record.
    EXPECT_EQ(first.device_index, 0);
    EXPECT_EQ(first.profile_index, 0u);
    EXPECT_FALSE(first.disabled);
    EXPECT_EQ(first.rotation, 0);
    EXPECT_EQ(first.yx_ratio, 1);

    // No record for this mouse: the header's flags and profile 0.
    const DeviceMatch none = find_device(image, u"USB\\B");
    EXPECT_EQ(none.device_index, -1);
    EXPECT_EQ(none.profile_index, 0u);
    EXPECT_TRUE(none.disabled);
    EXPECT_TRUE(none.original);
    EXPECT_TRUE(none.suitable);

    // An empty profile name keeps profile 0 even though profile 0 has a name.
    set_device_text(image, 0, dev::profile, 256, u"");
    set_profile_name(image, 0, u"");
    EXPECT_EQ(find_device(image, u"USB\\A").profile_index, 0u);
}

TEST_F(FindDevice, ProfileNamesCompareOverTheWholeField) {
    // A 256-unit profile name without terminator matches the same 256 units.
    const std::u16string long_name(256, u'n');
    set_profile_name(image, 1, long_name);
    set_device_text(image, 0, dev::profile, 256, long_name);
    EXPECT_EQ(find_device(image, u"USB\\A").profile_index, 1u);

    // Bytes after the terminator do not take part in the comparison.
    set_device_text(image, 0, dev::profile, 256, u"games");
    auto profile = device_record(bytes::Bytes(image), 0).subspan(dev::profile, 512);
    // The name takes bytes 0 to 9 and its terminator bytes 10 and 11, so byte 20 lies past the
    // end. Comparing all 512 bytes would no longer match.
    profile[20] = 'q';
    EXPECT_EQ(find_device(image, u"USB\\A").profile_index, 2u);
}

TEST_F(FindDevice, Suitability) {
    struct Case {
        std::size_t offset;
        double value;
        bool suitable;
    };
    // Each case changes one value of an otherwise suitable profile, on a fresh copy. A small
    // positive ratio and a rotation of 90 are accepted; a negative ratio, an output_dpi of 0 and a
    // snap of 5 are not.
    const Case cases[] = {
        {prof::snap, 5, false},       {prof::output_dpi, 0, false}, {prof::yx_ratio, -1, false},
        {prof::yx_ratio, 0.01, true}, {prof::rotation, 90, true},
    };
    for (const Case& c : cases) {
        ConfigImage copy = image;
        bytes::store<double>(profile_record(bytes::Bytes(copy), 2), c.offset, c.value);
        EXPECT_EQ(find_device(copy, full_id).suitable, c.suitable) << c.offset << " " << c.value;
    }
    ConfigImage separate = image;
    profile_record(bytes::Bytes(separate), 2)[prof::whole] = 0;
    EXPECT_FALSE(find_device(separate, full_id).suitable);
}

TEST(FindDeviceEdges, NoDevicesAndNoProfiles) {
    const DeviceMatch fresh = find_device(default_image(), u"anything");
    EXPECT_EQ(fresh.device_index, -1);
    EXPECT_EQ(fresh.profile_index, 0u);
    EXPECT_FALSE(fresh.disabled);
    EXPECT_EQ(fresh.yx_ratio, 1);
    EXPECT_TRUE(fresh.suitable);

    // A device record but no profile to read: nothing is read past the header.
    ConfigImage bare = header_with(0, 1, 40 + 1456);
    write_text(device_record(bytes::Bytes(bare), 0).subspan(dev::id, 400), 200, u"m");
    const DeviceMatch match = find_device(bare, u"m");
    EXPECT_EQ(match.device_index, 0);
    EXPECT_EQ(match.profile_index, 0u);
    // The device matches but there is no profile 0, so the index alone doesn't show that a profile
    // was read. The ratio of 0, where a default profile has 1, comes with suitable being false.
    EXPECT_FALSE(match.suitable);
    EXPECT_EQ(match.yx_ratio, 0);
}

}  // namespace
}  // namespace kelvane::driver
