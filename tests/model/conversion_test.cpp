/*
 * Checks the conversions between the driver's binary image and the model's presets and device
 * settings. Test images come from build_image, and single fields are then set by byte offset.
 * Reading functions return decoded values, while set_device and set_original return a changed
 * image and leave their argument as it was. Device index -1 stands for the defaults in the image
 * header, and real devices count from 0. Failures carry the text shown to the user, so the tests
 * compare messages word for word.
 */
#include "model/conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/image_builder.hpp"
#include "text/utf8.hpp"

namespace kelvane::model {
namespace {

namespace ax = layout::axis;
namespace prof = layout::profile;
namespace cfg = driver::image_layout::config;
using test::build_image;
using test::DeviceSpec;

constexpr std::string_view slot_gone = "Профиль больше не доступен. Обновите данные драйвера.";
constexpr std::string_view unknown_curve = "Неизвестный формат кривой в драйвере.";
constexpr std::string_view device_gone = "Настройки устройства изменились. Обновите драйвер.";
constexpr std::string_view bad_device =
    "Введите неотрицательные DPI и частоту. Для фиксированного интервала нужна частота выше "
    "нуля.";
// A missing device has two messages: set_original answers with this one, while device_entry and
// set_device use device_gone.
constexpr std::string_view pass_device_gone = "Настройки устройства изменились. Повторите проход.";

// Returns a view into the profile, so writes through it change the profile itself.
bytes::Bytes x_axis(bytes::Bytes profile) {
    return profile.subspan(prof::x, ax::size);
}

TEST(WithProfile, InsertsTheDefaultProfileOnlyWhenThereIsNone) {
    const auto devices =
        std::vector<DeviceSpec>{{.name = u"A", .id = u"1"}, {.name = u"B", .id = u"2"}};
    const auto empty = build_image({.devices = devices});
    const auto filled = with_profile(empty);
    // Comparing whole images shows that the devices come through unchanged behind the inserted
    // profile.
    EXPECT_EQ(filled, build_image({.profiles = {{}}, .devices = devices}));

    const auto two = build_image({.profiles = {{}, {}}, .devices = devices});
    EXPECT_EQ(with_profile(two), two);

    EXPECT_EQ(base_image(std::nullopt), driver::default_image());
    // No image at all gives the driver's default image, while an image without profiles keeps its
    // devices and gains the default profile.
    EXPECT_EQ(base_image(empty), filled);
}

TEST(ProfileToPreset, ReadsEveryField) {
    const auto games = [](bytes::Bytes profile) {
        const auto x = x_axis(profile);
        // Mode 5 decodes to lookup, and cap mode 0 below to both.
        bytes::store<std::int32_t>(x, ax::mode, 5);
        x[ax::gain] = 7;  // any non-zero byte is set
        bytes::store<std::int32_t>(x, ax::cap_mode, 0);
        // Four values make two points, so the fifth float written below must not show up in the
        // preset.
        bytes::store<std::int32_t>(x, ax::data_size, 4);
        bytes::store<float>(x, ax::data, 0.5F);
        bytes::store<float>(x, ax::data + 4, 1.25F);
        bytes::store<float>(x, ax::data + 8, 10.0F);
        bytes::store<float>(x, ax::data + 12, 2.0F);
        bytes::store<float>(x, ax::data + 16, 99.0F);  // beyond data_size
        bytes::store<double>(x, ax::smooth, 0.75);
        bytes::store<double>(x, ax::cap_out, 3);
        bytes::store<double>(profile, prof::output_dpi, 1600);
        bytes::store<double>(profile, prof::yx_ratio, -0.5);
        bytes::store<double>(profile, prof::rotation, 2.5);
        bytes::store<double>(profile, prof::snap, 10);
        profile[prof::whole] = 0;
    };
    // The edited profile sits in slot 1 behind a default one, so reading the wrong slot would
    // return default values.
    const auto preset =
        profile_to_preset(build_image({.profiles = {{}, {.name = u"Игры", .edit = games}}}), 1);
    ASSERT_TRUE(preset) << preset.error();
    EXPECT_EQ(preset->name, "Игры");
    // Starts from the defaults, so fields that the lambda did not touch are compared as well.
    Edit expected;
    expected.x.mode = Mode::lookup;
    expected.x.cap_mode = engine::CapMode::both;
    expected.x.points = {{0.5F, 1.25F}, {10.0F, 2.0F}};
    expected.x.params.smooth = 0.75;
    expected.x.params.cap_out = 3;
    // The stored output DPI divided by 1000: 1600 gives 1.6.
    expected.sensitivity = 1.6;
    expected.ratio = -0.5;
    expected.rotation = 2.5;
    expected.snap = 10;
    expected.whole = false;
    EXPECT_EQ(preset->edit, expected);

    const auto fresh = profile_to_preset(driver::default_image(), 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, (Preset{"default", Edit{}}));
}

struct AxisCase {
    const char* name;
    std::int32_t mode;
    std::int32_t cap_mode;
    std::int32_t data_size;
    bool converts;
    std::size_t points;
};

class ProfileToPresetAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ProfileToPresetAxis, TableDataAndCodes) {
    const AxisCase& c = GetParam();
    // Each case runs on both axes. The y axis is decoded even in a profile that applies x to the
    // whole movement, so a bad code there is refused too.
    for (const bool on_y : {false, true}) {
        const auto coded = [&c, on_y](bytes::Bytes profile) {
            const auto axis = profile.subspan(on_y ? prof::y : prof::x, ax::size);
            bytes::store<std::int32_t>(axis, ax::mode, c.mode);
            bytes::store<std::int32_t>(axis, ax::cap_mode, c.cap_mode);
            bytes::store<std::int32_t>(axis, ax::data_size, c.data_size);
        };
        const auto preset = profile_to_preset(build_image({.profiles = {{.edit = coded}}}), 0);
        if (!c.converts) {
            ASSERT_FALSE(preset);
            EXPECT_EQ(preset.error(), unknown_curve);
            continue;
        }
        ASSERT_TRUE(preset) << preset.error();
        // The size counts values, so a full table of 514 gives 257 points.
        EXPECT_EQ((on_y ? preset->edit.y : preset->edit.x).points.size(), c.points);
    }
}

// An odd size is refused only in lookup mode and only within the table's range: 3 fails, while -3
// and 600 convert with no points. In classic mode the size is ignored. Mode codes 7 and -1 and cap
// codes 3 and -1 lie just outside the known ones and are refused.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileToPresetAxis,
                         ::testing::Values(AxisCase{"lookup_odd", 5, 2, 3, false, 0},
                                           AxisCase{"lookup_one_value", 5, 2, 1, false, 0},
                                           AxisCase{"lookup_full", 5, 2, 514, true, 257},
                                           AxisCase{"lookup_oversized", 5, 2, 600, true, 0},
                                           AxisCase{"lookup_negative", 5, 2, -2, true, 0},
                                           AxisCase{"lookup_odd_negative", 5, 2, -3, true, 0},
                                           AxisCase{"classic_odd", 0, 0, 7, true, 0},
                                           AxisCase{"classic_table", 0, 1, 4, true, 0},
                                           AxisCase{"mode_seven", 7, 2, 0, false, 0},
                                           AxisCase{"mode_negative", -1, 2, 0, false, 0},
                                           AxisCase{"cap_mode_three", 0, 3, 0, false, 0},
                                           AxisCase{"cap_mode_negative", 0, -1, 0, false, 0}),
                         [](const ::testing::TestParamInfo<AxisCase>& info) {
                             // GoogleTest builds the test name from this, so names must be unique
                             // and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(ProfileToPreset, SlotMustExist) {
    EXPECT_EQ(profile_to_preset(driver::default_image(), 1).error(), slot_gone);
    // No default profile is inserted when reading, so slot 0 of an image without profiles does not
    // exist. check_slot answers differently for the same image.
    EXPECT_EQ(profile_to_preset(build_image({}), 0).error(), slot_gone);
}

TEST(DeviceEntryTest, DefaultsAndRecords) {
    driver::ConfigImage image = build_image(
        {.profiles = {{}},
         .devices = {
             {.name = u"Мышь", .id = u"HID\\VID_1", .config = {false, true, true, 800, 1000}},
             {.name = u"", .id = u""}}});
    // Switches count by their lowest bit.
    image[cfg::disabled] = 3;
    // The value 2 has its lowest bit clear and reads as off, unlike the gain byte of a curve,
    // where any non-zero value is on.
    image[cfg::original] = 2;
    image[cfg::lock_time] = 1;

    const auto defaults = device_entry(image, -1);
    ASSERT_TRUE(defaults);
    // The header has no name or id, so both come back empty.
    EXPECT_EQ(*defaults, (DeviceEntry{-1, "", "", Device{true, false, true, 0, 0}}));
    const auto first = device_entry(image, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (DeviceEntry{0, "Мышь", "HID\\VID_1", Device{false, true, true, 800, 1000}}));
    // An empty name and id do not make a device invalid.
    EXPECT_TRUE(device_entry(image, 1));
    EXPECT_EQ(device_entry(image, 2).error(), device_gone);
    EXPECT_EQ(device_entry(image, -2).error(), device_gone);
}

TEST(DeviceEntryTest, FullNameFieldShowsAllUnits) {
    // The emoji takes two UTF-16 units, so the name is 256 units long and fills its field, leaving
    // no room for a terminator. The reader has to stop at the end of the field.
    std::u16string name(254, u'M');
    name += u"\U0001F600";
    const std::u16string id(200, u'I');
    const auto image = build_image({.profiles = {{}}, .devices = {{.name = name, .id = id}}});
    const auto entry = device_entry(image, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, std::string(254, 'M') + "😀");
    EXPECT_EQ(entry->id, std::string(200, 'I'));
}

TEST(Utf16, SurrogatesAndCut) {
    EXPECT_EQ(text::utf8_from_utf16(u"Aж€\U0001F600"), "Aж€😀");
    // Covers a high surrogate before a letter, two low ones in a row, a high one before another
    // high one, and a high one at the very end. Each becomes one replacement character, five in
    // all. The length is passed explicitly because the array has no terminator.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0xDC00, 0xD800, 0xD83D};
    EXPECT_EQ(text::utf8_from_utf16(std::u16string_view(lone, 7)),
              "a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(text::utf8_from_utf16(u""), "");
}

struct DeviceCase {
    const char* name;
    Device device;
    bool accepted;
};

class SetDeviceValues : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SetDeviceValues, Checks) {
    const auto image = build_image({.profiles = {{}}, .devices = {{.name = u"A", .id = u"1"}}});
    const auto result = set_device(image, 0, GetParam().device);
    if (GetParam().accepted) {
        ASSERT_TRUE(result) << result.error();
        // Reads the settings back from the new image, so writing and reading must agree on the
        // layout.
        EXPECT_EQ(device_entry(*result, 0)->config, GetParam().device);
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), bad_device);
    }
}

// Zero is allowed for both DPI and polling rate, but the lock needs a polling rate above zero, so
// the second case fails on that combination alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetDeviceValues,
    ::testing::Values(DeviceCase{"all_zero", {false, false, false, 0, 0}, true},
                      DeviceCase{"lock_without_polling", {false, false, true, 0, 0}, false},
                      DeviceCase{"lock_with_polling", {true, true, true, 800, 1000}, true},
                      DeviceCase{"negative_dpi", {false, false, false, -5, 0}, false},
                      DeviceCase{"negative_polling", {false, false, false, 0, -1}, false}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

TEST(SetDevice, TouchesOnlyTheChosenBlock) {
    const auto image = build_image(
        {.profiles = {{}, {}},
         .devices = {
             {.name = u"A", .id = u"1"}, {.name = u"B", .id = u"2"}, {.name = u"C", .id = u"3"}}});
    const Device settings{true, true, true, 800, 1000};

    const auto header = set_device(image, -1, settings);
    ASSERT_TRUE(header);
    EXPECT_EQ(device_entry(*header, -1)->config, settings);
    // The header's settings fill the first 12 bytes; everything after them must stay the same.
    EXPECT_TRUE(std::equal(header->begin() + 12, header->end(), image.begin() + 12));

    const auto last = set_device(image, 2, settings);
    ASSERT_TRUE(last);
    // Devices come last in the image, so the final record starts one device_size before the end,
    // and its settings lie at a fixed offset inside it.
    const std::size_t block =
        image.size() - layout::device_size + driver::image_layout::device::config;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Skips the 12 bytes of the settings block, the only ones allowed to differ.
        if (i < block || i >= block + 12) {
            ASSERT_EQ((*last)[i], image[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(set_device(image, 3, settings).error(), device_gone);
    EXPECT_EQ(set_device(image, -2, settings).error(), device_gone);
    // The index is checked before the values.
    EXPECT_EQ(set_device(image, 3, Device{false, false, false, -1, 0}).error(), device_gone);
}

TEST(SetDevice, ImageWithoutProfilesGetsTheDefaultProfile) {
    const auto image = build_image({.devices = {{.name = u"A", .id = u"1"}}});
    const auto result = set_device(image, 0, Device{false, false, false, 400, 0});
    ASSERT_TRUE(result);
    auto expected = build_image({.profiles = {{}}, .devices = {{.name = u"A", .id = u"1"}}});
    // The inserted profile moves the device record, so the offset is counted from the end, where
    // the move makes no difference.
    bytes::store<std::int32_t>(
        expected,
        expected.size() - layout::device_size + driver::image_layout::device::config + cfg::dpi,
        400);
    EXPECT_EQ(*result, expected);
}

TEST(SetOriginal, ChangesOneByte) {
    const auto image = build_image({.profiles = {{}}, .devices = {{.name = u"A", .id = u"1"}}});
    const auto header = set_original(image, -1, true);
    ASSERT_TRUE(header);
    // The expected image is a copy with a single byte changed, so comparing whole images shows
    // that nothing else was written.
    auto expected = image;
    expected[cfg::original] = 1;
    EXPECT_EQ(*header, expected);

    const auto first = set_original(image, 0, true);
    ASSERT_TRUE(first);
    expected = image;
    expected[expected.size() - layout::device_size + driver::image_layout::device::config +
             cfg::original] = 1;
    EXPECT_EQ(*first, expected);

    EXPECT_EQ(set_original(image, 1, true).error(), pass_device_gone);
    EXPECT_EQ(set_original(image, -2, true).error(), pass_device_gone);
    // Unlike set_device, set_original does not insert a default profile: without profiles it
    // refuses even the header index -1.
    EXPECT_EQ(
        set_original(build_image({.devices = {{.name = u"A", .id = u"1"}}}), -1, true).error(),
        pass_device_gone);
}

TEST(CheckSlot, AgainstTheBaseImage) {
    // Slots are checked against the image as base_image would complete it. A missing image or one
    // without profiles therefore counts as having one profile: slot 0 exists and slot 1 does not.
    EXPECT_TRUE(check_slot(std::nullopt, 0));
    EXPECT_EQ(check_slot(std::nullopt, 1).error(), slot_gone);
    EXPECT_TRUE(check_slot(build_image({}), 0));
    EXPECT_TRUE(check_slot(build_image({.profiles = {{}, {}}}), 1));
    EXPECT_EQ(check_slot(build_image({.profiles = {{}, {}}}), 2).error(), slot_gone);
}

}  // namespace
}  // namespace kelvane::model
