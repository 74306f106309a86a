/*
 * Runs edits through apply_edit and checks either the exact refusal text or the profile that comes
 * out. The table starts from a default Edit, lets one function change it and applies it to slot 0
 * of the default image; rows with two faults at once fix which check reports first. The later
 * tests cover what one text cannot show: the speed range the guard samples, the slot limit, an
 * image without profiles, and the bytes an accepted edit must leave alone. Results are read back
 * with profile_to_preset, or from raw bytes where that reader would hide a difference.
 */
#include "model/edit_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "engine/bytes.hpp"
#include "engine/derive_profile.hpp"
#include "engine/profile_record.hpp"
#include "engine/validation.hpp"
#include "model/conversion.hpp"
#include "model/sampling.hpp"
#include "support/image_builder.hpp"

namespace kelvane::model {
namespace {

namespace ax = layout::axis;
namespace prof = layout::profile;
using test::build_image;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The expected texts are compared whole, so a change of wording in the checks has to be repeated
// here.
const std::string sensor_text = "Проверьте числовые параметры сенсора.";
const std::string mode_text = "Выберите режим кривой и тип ограничения.";
const std::string params_text = "Все параметры кривой должны быть конечными числами.";
const std::string count_text = "Для таблицы LUT укажите от 2 до 257 точек.";
const std::string points_text =
    "Координаты LUT должны быть неотрицательными, а скорость X — строго возрастать.";
// A prefix rather than a whole text: the table appends the English reason for the refusal, as in
// "output DPI is 0".
const std::string rejected = "Glissor отклонил параметры. ";
const std::string undefined_text =
    "Кривая даёт неопределённое значение. Проверьте пределы и точки LUT.";

// Inputs run 0, 1, 2 and so on with a constant output of 1, so the points satisfy the sign and
// order rules for any count used here and a refusal can come from the count alone.
std::vector<Point> rising(std::size_t count) {
    std::vector<Point> points;
    for (std::size_t k = 0; k < count; ++k) {
        points.push_back({static_cast<float>(k), 1.0F});
    }
    return points;
}

void lookup(Axis& axis, std::vector<Point> points) {
    axis.mode = Mode::lookup;
    axis.points = std::move(points);
}

// Valid up to about 84 counts per ms; beyond, x^160 overflows and the
// curve's multiplier runs into its unlimited cap.
void steep_classic(Edit& e) {
    e.x.mode = Mode::classic;
    e.x.gain = false;
    e.x.cap_mode = engine::CapMode::output;
    e.x.params.cap_out = 0;
    e.x.params.acceleration = 0.02;
    // 84^160 is about 7.7e307 and still fits a double, while 85^160 is about 5.1e308 and exceeds
    // the largest one, near 1.8e308.
    e.x.params.exponent = 160;
}

// The name becomes part of the test's own name, so it must be unique in the table and use letters,
// digits and underscores.
struct EditCase {
    const char* name;
    std::function<void(Edit&)> change;
    std::string text;  // empty: accepted
};

// GoogleTest finds this through the namespace of EditCase, so it has to stay beside the type;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class ApplyEditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(ApplyEditTable, FirstFailedCheckGivesItsText) {
    Edit edit;
    GetParam().change(edit);
    const auto result = apply_edit(driver::default_image(), 0, edit);
    if (GetParam().text.empty()) {
        // The streamed text is evaluated after a failed assertion, so error() is not called on a
        // success.
        EXPECT_TRUE(result) << result.error();
    } else {
        // ASSERT leaves the test here on an unexpected success, before the next line asks it for
        // an error.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), GetParam().text);
    }
}

// Rows named "while_whole" break the Y axis of an edit whose whole flag keeps its default, and Y
// is still checked. The sensitivity of 1e306 is finite and yet refused, so testing the input for
// finiteness would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyEditTable,
    ::testing::Values(
        EditCase{"default", [](Edit&) {}, ""},
        EditCase{"sensitivity_infinite", [](Edit& e) { e.sensitivity = inf; }, sensor_text},
        EditCase{"ratio_nan", [](Edit& e) { e.ratio = nan; }, sensor_text},
        EditCase{"rotation_infinite", [](Edit& e) { e.rotation = -inf; }, sensor_text},
        EditCase{"snap_nan", [](Edit& e) { e.snap = nan; }, sensor_text},
        EditCase{"sensitivity_overflows_as_dpi", [](Edit& e) { e.sensitivity = 1e306; },
                 sensor_text},
        EditCase{"sensor_before_curve",
                 [](Edit& e) {
                     // Both the sensor and the curve are wrong; the sensor text has to win.
                     e.sensitivity = inf;
                     e.x.mode = Mode{7};
                 },
                 sensor_text},
        EditCase{"mode_seven", [](Edit& e) { e.x.mode = Mode{7}; }, mode_text},
        EditCase{"mode_negative", [](Edit& e) { e.x.mode = Mode{-1}; }, mode_text},
        EditCase{"cap_mode_three", [](Edit& e) { e.x.cap_mode = static_cast<engine::CapMode>(3); },
                 mode_text},
        EditCase{"cap_mode_negative",
                 [](Edit& e) { e.x.cap_mode = static_cast<engine::CapMode>(-1); }, mode_text},
        EditCase{"y_mode_nine_while_whole", [](Edit& e) { e.y.mode = Mode{9}; }, mode_text},
        EditCase{"mode_before_parameters",
                 [](Edit& e) {
                     // An unknown mode together with an infinite parameter: the mode is reported,
                     // so it is looked at first.
                     e.x.mode = Mode{7};
                     e.x.params.decay = inf;
                 },
                 mode_text},
        EditCase{"parameter_infinite", [](Edit& e) { e.x.params.decay = inf; }, params_text},
        EditCase{"y_parameter_nan_while_whole", [](Edit& e) { e.y.params.cap_out = nan; },
                 params_text},
        EditCase{"classic_with_300_points",
                 [](Edit& e) {
                     // The upper limit of 257 points holds outside lookup mode too, while the
                     // lower limit of 2 does not: one point in classic mode is accepted below.
                     e.x.mode = Mode::classic;
                     e.x.points = rising(300);
                 },
                 count_text},
        EditCase{"lookup_with_one_point", [](Edit& e) { lookup(e.x, rising(1)); }, count_text},
        EditCase{"lookup_with_258_points", [](Edit& e) { lookup(e.x, rising(258)); }, count_text},
        EditCase{"lookup_with_257_points", [](Edit& e) { lookup(e.x, rising(257)); }, ""},
        EditCase{"classic_with_one_point",
                 [](Edit& e) {
                     e.x.mode = Mode::classic;
                     e.x.points = rising(1);
                 },
                 ""},
        EditCase{"y_lookup_without_points_while_whole", [](Edit& e) { lookup(e.y, {}); },
                 count_text},
        EditCase{"points_repeat_input",
                 [](Edit& e) {
                     // Equal inputs are refused as well as falling ones, since the speed must rise
                     // strictly.
                     lookup(e.x, {{1, 1}, {1, 2}});
                 },
                 points_text},
        EditCase{"points_fall",
                 [](Edit& e) {
                     lookup(e.x, {{2, 1}, {1, 2}});
                 },
                 points_text},
        EditCase{"points_negative_zero",
                 [](Edit& e) {
                     // Negative zero compares equal to zero, so a test for "less than zero"
                     // accepts it, whereas a test of the sign bit would refuse this row.
                     lookup(e.x, {{0, 0}, {1, -0.0F}});
                 },
                 ""},
        EditCase{"point_negative",
                 [](Edit& e) {
                     lookup(e.x, {{0, 0}, {1, -0.5F}});
                 },
                 points_text},
        EditCase{"point_negative_input",
                 [](Edit& e) {
                     // The inputs rise from -1 to 1, so the order rule is met and the sign rule
                     // alone can refuse them.
                     lookup(e.x, {{-1, 0}, {1, 1}});
                 },
                 points_text},
        EditCase{"point_infinite",
                 [](Edit& e) {
                     // Infinity is not negative, so this row needs a finiteness check besides the
                     // sign rule.
                     lookup(e.x, {{0, 0}, {1, std::numeric_limits<float>::infinity()}});
                 },
                 points_text},
        EditCase{"point_nan",
                 [](Edit& e) {
                     // Every ordering comparison with NaN is false, so conditions that look for a
                     // negative or falling input would let it through.
                     lookup(e.x, {{std::numeric_limits<float>::quiet_NaN(), 0}, {1, 1}});
                 },
                 points_text},
        EditCase{"point_rules_in_classic_mode",
                 [](Edit& e) {
                     e.x.mode = Mode::classic;
                     // Two points pass the count check, so the repeated input is what gets
                     // refused, although classic mode does not store the points.
                     e.x.points = {{1, 1}, {1, 2}};
                 },
                 points_text},
        EditCase{"x_converted_before_y",
                 [](Edit& e) {
                     // X has bad points and Y a bad mode. The points text is expected, so a fault
                     // found late in X still comes before one in Y.
                     lookup(e.x, {{1, 1}, {1, 2}});
                     e.y.mode = Mode{9};
                 },
                 points_text},
        EditCase{"sensitivity_zero", [](Edit& e) { e.sensitivity = 0; },
                 rejected + "output DPI is 0"},
        EditCase{"snap_fifty", [](Edit& e) { e.snap = 50; },
                 rejected + "snap angle must be between 0 and 45 degrees"},
        EditCase{"unused_parameter_still_checked", [](Edit& e) { e.x.params.motivity = 1; },
                 rejected + "motivity must be greater than 1"},
        EditCase{"undefined_past_the_plot", steep_classic, undefined_text}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(ApplyEdit, GuardLooksPastThePlotRange) {
    // The same edit written straight into a profile samples fine up to 50.
    Edit edit;
    steep_classic(edit);
    driver::ConfigImage image = driver::default_image();
    // This record repeats the values of steep_classic field by field; if one side changes, the two
    // halves of the test no longer describe the same curve.
    engine::EditRecord record;
    record.x.mode = Mode::classic;
    record.x.gain = false;
    record.x.params.cap_out = 0;
    record.x.params.acceleration = 0.02;
    record.x.params.exponent = 160;
    // Writes through a view into the image itself, going around the checks of apply_edit, so that
    // sampling can be tried on a profile apply_edit refuses.
    ASSERT_TRUE(engine::edit_to_profile(driver::profile_record(bytes::Bytes(image), 0), record));
    // The end of the range decides: 50 stays below the overflow near 84 and 100 lies beyond it.
    EXPECT_TRUE(sample_profile(image, 0, false, 50));
    EXPECT_EQ(sample_profile(image, 0, false, 100).error(), undefined_text);
    EXPECT_EQ(apply_edit(driver::default_image(), 0, edit).error(), undefined_text);
}

TEST(ApplyEdit, SlotMustExist) {
    const auto two = build_image({.profiles = {{}, {}}});
    // Slots count from zero, so with two profiles 1 is the last one and 2 is the first past the
    // end.
    EXPECT_TRUE(apply_edit(two, 1, Edit{}));
    EXPECT_EQ(apply_edit(two, 2, Edit{}).error(),
              "Профиль больше не доступен. Обновите данные драйвера.");
}

TEST(ApplyEdit, ImageWithoutProfilesGetsTheDefaultOneWithTheEdit) {
    const auto image =
        build_image({.devices = {{.name = u"A", .id = u"1"}, {.name = u"B", .id = u"2"}}});
    Edit edit;
    edit.sensitivity = 1.6;
    lookup(edit.y, {{0, 0}, {10, 2.5F}});
    // Cleared so that the edit carries a separate Y curve, which the comparison of the whole
    // preset below then covers.
    edit.whole = false;
    const auto result = apply_edit(image, 0, edit);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(driver::read_counts(*result).profile_count, 1U);
    EXPECT_EQ(profile_to_preset(*result, 0), (Preset{"default", edit}));
    // The second device still being readable shows that adding a profile kept the device records
    // in place.
    EXPECT_EQ(device_entry(*result, 1)->name, "B");
}

TEST(ApplyEdit, PointsOutsideLookupModeAreCheckedButNotStored) {
    Edit edit;
    edit.x.mode = Mode::classic;
    edit.x.points = {{1, 1}, {2, 2}};
    const auto result = apply_edit(driver::default_image(), 0, edit);
    ASSERT_TRUE(result) << result.error();
    const auto back = profile_to_preset(*result, 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->edit.x.points.empty());
    // Empty points from profile_to_preset prove nothing about storage, because it also returns
    // none for a classic axis that holds table data, as the round trip below shows. The stored
    // size is therefore read from the bytes.
    EXPECT_EQ(bytes::load<std::int32_t>(
                  driver::profile_record(bytes::ConstBytes(*result), 0).subspan(prof::x, ax::size),
                  ax::data_size),
              0);
}

// A profile with every field the editor does not carry set away from its
// default, and table data left in a classic axis.
test::ProfileSpec rich_profile() {
    // Weights come in pairs of doubles, the second one eight bytes after the first.
    const auto rich = [](bytes::Bytes p) {
        bytes::store<double>(p, prof::domain_weights, 2);
        bytes::store<double>(p, prof::domain_weights + 8, 0.5);
        bytes::store<double>(p, prof::range_weights, 1);
        bytes::store<double>(p, prof::range_weights + 8, 0.8);
        bytes::store<double>(p, prof::lp_norm, 3);
        bytes::store<double>(p, prof::input_smooth, 5);
        bytes::store<double>(p, prof::scale_smooth, 6);
        bytes::store<double>(p, prof::output_smooth, 7);
        bytes::store<double>(p, prof::negative_x_ratio, 0.5);
        bytes::store<double>(p, prof::negative_y_ratio, 0.75);
        bytes::store<double>(p, prof::min_speed, 1);
        bytes::store<double>(p, prof::max_speed, 80);
        bytes::store<double>(p, prof::output_dpi, 1600);
        bytes::store<double>(p, prof::rotation, 3);
        const auto x = p.subspan(prof::x, ax::size);
        bytes::store<std::int32_t>(x, ax::mode, std::to_underlying(Mode::classic));
        // The size counts floats, not points: 6 here, and 4 for the Y axis, which reads back as
        // two points.
        bytes::store<std::int32_t>(x, ax::data_size, 6);
        for (std::size_t k = 0; k < 6; ++k) {
            bytes::store<float>(x, ax::data + 4 * k, 0.25F * static_cast<float>(k + 1));
        }
        const auto y = p.subspan(prof::y, ax::size);
        bytes::store<std::int32_t>(y, ax::mode, std::to_underlying(Mode::lookup));
        bytes::store<std::int32_t>(y, ax::data_size, 4);
        // Writing starts at the second float; the first input keeps the value the profile already
        // had.
        bytes::store<float>(y, ax::data + 4, 1.0F);
        bytes::store<float>(y, ax::data + 8, 20.0F);
        bytes::store<float>(y, ax::data + 12, 1.5F);
        // Runs after the last store so that whatever it derives is based on the final fields.
        engine::derive_profile(p);
    };
    return {.name = u"Игры", .edit = rich};
}

TEST(ApplyEdit, UnchangedRoundTripKeepsTheProfileByteForByte) {
    const auto image = build_image(
        {.profiles = {{}, rich_profile()}, .devices = {{.name = u"Мышь", .id = u"HID\\VID_1"}}});
    const auto preset = profile_to_preset(image, 1);
    ASSERT_TRUE(preset) << preset.error();
    // The six floats in the classic axis are not handed to the editor, so apply_edit has to keep
    // them without being told of them.
    EXPECT_TRUE(preset->edit.x.points.empty());
    EXPECT_EQ(preset->edit.y.points.size(), 2U);
    const auto result = apply_edit(image, 1, preset->edit);
    ASSERT_TRUE(result) << result.error();
    // Comparing the whole image also covers the other profile, the device and the fields Edit does
    // not carry.
    EXPECT_EQ(*result, image);
}

}  // namespace
}  // namespace kelvane::model
