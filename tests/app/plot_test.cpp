/*
 * Checks the sampling of a response curve and the two replies built from it. sample_profile turns
 * a configuration image, a slot, a direction and a range into 161 input and output pairs.
 * response_curve and curve first apply the editor's values to the image: the first reports both
 * directions at once, the second only the ratios of the direction asked for. The failure tests pin
 * the exact texts and which check wins when several would fail.
 */
#include "app/plot.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "json/json.hpp"
#include "model/edit_checks.hpp"
#include "model/sampling.hpp"
#include "support/image_builder.hpp"
#include "wire/reply.hpp"

namespace kelvane::app {
namespace {

using json::Json;
using json::parse_json;
using model::apply_edit;
using model::Edit;
using model::Mode;
using model::sample_profile;
using wire::EditorArgs;
using wire::encode_reply;
using wire::Reply;

// Compared whole, in the sampling tests and in the plot tests alike: the plot operations must hand
// on the sampler's error text unchanged.
const std::string range_text = "Диапазон графика от 1 до 1000 отсч./мс.";
const std::string slot_text = "Профиль больше не доступен. Обновите данные драйвера.";

TEST(SampleProfile, GridAndDefaultProfile) {
    const auto image = driver::default_image();
    for (const bool vertical : {false, true}) {
        // The grid has 160 steps, so range 1 gives 1/160 = 0.00625 for the second point. The first
        // point is 1e-6 instead of 0, where output divided by input would have no value.
        const auto one = sample_profile(image, 0, vertical, 1);
        ASSERT_TRUE(one) << one.error();
        ASSERT_EQ(one->size(), 161U);
        EXPECT_EQ((*one)[0].input, 1e-6);
        EXPECT_EQ((*one)[1].input, 0.00625);
        EXPECT_EQ((*one)[160].input, 1.0);
        for (const auto& sample : *one) {
            EXPECT_EQ(sample.output, sample.input);
        }
    }
    const auto wide = sample_profile(image, 0, false, 1000);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->back().input, 1000.0);
}

TEST(SampleProfile, RangeAndSlotChecks) {
    const auto image = driver::default_image();
    // NaN is neither below 1 nor above 1000, so a check that only looks for values outside the
    // limits would let it through.
    for (const double range : {0.5, 1000.5, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        const auto samples = sample_profile(image, 0, false, range);
        ASSERT_FALSE(samples) << range;
        EXPECT_EQ(samples.error(), range_text);
    }
    EXPECT_EQ(sample_profile(image, 1, false, 50).error(), slot_text);
    // Slot and range are both wrong here, and the slot's text must win.
    EXPECT_EQ(sample_profile(image, 1, false, 0.5).error(), slot_text);
}

TEST(SampleProfile, FlatZeroLookupTablePasses) {
    Edit edit;
    edit.x.mode = Mode::lookup;
    edit.x.gain = false;
    // Both points have output 0, so every sample is 0. Such a table is valid and must not be
    // refused.
    edit.x.points = {{0, 0}, {10, 0}};
    const auto image = apply_edit(driver::default_image(), 0, edit);
    ASSERT_TRUE(image) << image.error();
    const auto samples = sample_profile(*image, 0, false, 50);
    ASSERT_TRUE(samples) << samples.error();
    for (const auto& sample : *samples) {
        EXPECT_EQ(sample.output, 0.0);
    }
}

TEST(SampleProfile, RunsDoNotCarryState) {
    driver::ConfigImage image = driver::default_image();
    Edit edit;
    edit.x.mode = Mode::natural;
    edit.ratio = 2;
    const auto edited = apply_edit(image, 0, edit);
    ASSERT_TRUE(edited);
    const auto first = sample_profile(*edited, 0, false, 50);
    const auto vertical = sample_profile(*edited, 0, true, 50);
    // Sampled again after a vertical run; exact equality shows that neither earlier run left
    // anything behind that shifts the result.
    const auto second = sample_profile(*edited, 0, false, 50);
    ASSERT_TRUE(first && vertical && second);
    for (std::size_t i = 0; i < first->size(); ++i) {
        EXPECT_EQ((*first)[i].output, (*second)[i].output);
        // With one curve for the whole motion the ratio scales vertical output.
        EXPECT_DOUBLE_EQ((*vertical)[i].output, 2 * (*first)[i].output);
    }
}

// Horizontal output becomes 2 * input and vertical output 2 * 0.5 * input, so the expected ratios
// are 2 and 1 and the directions cannot be mixed up unnoticed.
EditorArgs scaled_args() {
    EditorArgs args;
    args.edit.sensitivity = 2;
    args.edit.ratio = 0.5;
    return args;
}

// Multiples of 0.3125 have short exact decimal forms.
std::string decimal(double value) {
    // Four decimals hold any multiple of 0.3125 exactly. Trimming stops at the point, so 50.0000
    // becomes "50." and then "50", and the zero of 50 survives.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

TEST(ResponseCurve, ReplyByteForByte) {
    // The first sample is spelled out because decimal would turn 1e-6 into "0".
    std::string expected =
        R"({"data":[{"input":1e-06,"x":{"output":2e-06,"ratio":2},"y":{"output":1e-06,"ratio":1}})";
    // 0.3125 is 50/160: the arguments leave the range alone, so the reply must use a default range
    // of 50.
    for (int i = 1; i <= 160; ++i) {
        const double input = i * 0.3125;
        expected += R"(,{"input":)" + decimal(input) + R"(,"x":{"output":)" + decimal(2 * input) +
                    R"(,"ratio":2},"y":{"output":)" + decimal(input) + R"(,"ratio":1}})";
    }
    expected += R"(],"id":42,"ok":true})";
    EditorArgs args = scaled_args();
    args.vertical = true;  // not read by response_curve
    const auto data = response_curve(driver::default_image(), args);
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(encode_reply(Reply{42, *data}).text, expected);
}

TEST(Curve, RatiosOfTheChosenDirection) {
    EditorArgs args = scaled_args();
    // The ratio is the same at every input, so all 161 values must match whatever the range.
    args.range = 10;
    for (const bool vertical : {false, true}) {
        args.vertical = vertical;
        const auto data = curve(driver::default_image(), args);
        ASSERT_TRUE(data) << data.error();
        const auto json = parse_json(data->text);
        ASSERT_TRUE(json && json->array());
        ASSERT_EQ(json->array()->size(), 161U);
        for (const Json& value : *json->array()) {
            ASSERT_TRUE(value.number());
            EXPECT_EQ(value.number()->value, vertical ? 1.0 : 2.0);
        }
    }
}

TEST(PlotOperations, Failures) {
    const auto two = test::build_image({.profiles = {{}, {}}});
    EditorArgs args;
    // Only slots 0 and 1 exist in this image.
    args.slot = 3;
    EXPECT_EQ(response_curve(two, args).error(), slot_text);
    EXPECT_EQ(curve(two, args).error(), slot_text);

    args.slot = 1;
    args.range = 0.5;
    EXPECT_EQ(response_curve(two, args).error(), range_text);
    EXPECT_EQ(curve(two, args).error(), range_text);

    args.range = 50;
    // Slot and range are valid by now, so only the mode, which is none of the known ones, can
    // cause the refusal.
    args.edit.x.mode = Mode{7};
    EXPECT_EQ(response_curve(two, args).error(), "Выберите режим кривой и тип ограничения.");
    EXPECT_EQ(curve(two, args).error(), "Выберите режим кривой и тип ограничения.");
}

}  // namespace
}  // namespace kelvane::app
