/*
 * Runs JSON text through decoding and checks both the values that come out and the texts that are
 * refused. The argument tests go through parse_json and then decode_args, while the envelope tests
 * give a raw message to decode_call and decode its args in a second step. Most argument cases
 * start from one valid text, nested from axis to edit to editor arguments, and swap a single
 * fragment, so a failure points at that fragment. Two tests also send an edit through encode to
 * see what survives a round trip.
 */
#include "wire/decode.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "wire/encode.hpp"

namespace kelvane::wire {
namespace {

using json::Json;
using json::max_json_depth;
using json::parse_json;
using model::Axis;
using model::Device;
using model::Edit;
using model::Mode;
using model::Point;
using model::Preset;

// Holds the values of a default axis, which the comparison with Edit{} below depends on. The exact
// spelling matters too: fragments such as "mode":6 are search keys for replaced, so a changed
// space or value breaks the cases that look for them.
const std::string axis_text =
    R"({"mode":6,"gain":true,"cap_mode":2,"points":[],"offset":0,"output_offset":0,)"
    R"("acceleration":0.005,"decay":0.1,"gamma":1,"motivity":1.5,"exponent":2,"scale":1,)"
    R"("power":0.05,"limit":1.5,"sync":5,"smooth":0.5,"cap_in":15,"cap_out":1.5})";

// The strings are joined during start-up in order of definition, so axis_text has to stay above
// this one. Because x comes before y, swapping an axis fragment changes x and leaves y at its
// defaults.
const std::string edit_text = R"({"x":)" + axis_text + R"(,"y":)" + axis_text +
                              R"(,"sensitivity":1,"ratio":1,"rotation":0,"snap":0,"whole":true})";

// Leaves out vertical and range, the two optional members, so that their defaults can be observed.
const std::string editor_args_text = R"({"slot":0,"edit":)" + edit_text + "}";

// Changes the first occurrence only. A fragment that is not found is reported as a test failure,
// and replace then throws std::out_of_range for the npos position, so a stale fragment cannot pass
// unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Joins the two stages: a syntax error comes back with the parser's text, a wrong shape with the
// decoder's. Table cases that expect bad_args therefore need text that is valid JSON.
Result<EditorArgs> editor_args(const std::string& text) {
    const auto json = parse_json(text);
    if (!json) {
        return failure(json.error());
    }
    return decode_args<EditorArgs>(*json);
}

TEST(DecodeEditorArgs, DefaultsAndKinds) {
    const auto args = editor_args(editor_args_text);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->slot, 0U);
    // Neither vertical nor range is in the text, so these two checks show the values an absent
    // optional member takes.
    EXPECT_FALSE(args->vertical);
    EXPECT_EQ(args->range, 50.0);
    EXPECT_EQ(args->edit, Edit{});  // the text above is the default edit
}

// One row of the table. The name also becomes the suffix of the generated test's name, so it has
// to be unique and made of letters, digits and underscores. The flag decodes tells whether the
// text must be accepted.
struct ArgsCase {
    const char* name;
    std::string text;
    bool decodes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ArgsCase. It prints the short name in place of the long JSON text.
void PrintTo(const ArgsCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeEditorArgsTable : public testing::TestWithParam<ArgsCase> {};

// Accepted rows are checked for success alone, not for the decoded values. Refused rows must all
// give the same error text, whichever member was at fault.
TEST_P(DecodeEditorArgsTable, DecodesOrGivesTheOneText) {
    const auto args = editor_args(GetParam().text);
    if (GetParam().decodes) {
        EXPECT_TRUE(args) << args.error();
    } else {
        // Stops the test here, before error() is read from a result that holds a value.
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error(), texts::bad_args);
    }
}

const std::string first_point = R"("points":[[1,2],[3,4]])";

// Integers must be written as integers: 0.0 and 1e0 are refused for slot although their values are
// whole. Mode must fit a signed 32-bit integer, so -2147483648 passes and -2147483649 does not,
// but its meaning is not checked here: mode 7 and cap_mode -1 decode. A known member given twice
// is refused even when both values agree, while the unknown "note" may repeat. Removing the first
// cap_out takes it from x, and one incomplete axis is enough to refuse the whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeEditorArgsTable,
    testing::Values(
        ArgsCase{"slot_as_fraction", replaced(editor_args_text, "\"slot\":0", "\"slot\":0.0"),
                 false},
        ArgsCase{"slot_as_exponent", replaced(editor_args_text, "\"slot\":0", "\"slot\":1e0"),
                 false},
        ArgsCase{"slot_negative", replaced(editor_args_text, "\"slot\":0", "\"slot\":-1"), false},
        ArgsCase{"slot_seven", replaced(editor_args_text, "\"slot\":0", "\"slot\":7"), true},
        ArgsCase{"slot_as_text", replaced(editor_args_text, "\"slot\":0", "\"slot\":\"0\""), false},
        ArgsCase{"point_of_one_number",
                 replaced(editor_args_text, "\"points\":[]", R"("points":[[1]])"), false},
        ArgsCase{"point_of_three_numbers",
                 replaced(editor_args_text, "\"points\":[]", R"("points":[[1,2,3]])"), false},
        ArgsCase{"point_as_object",
                 replaced(editor_args_text, "\"points\":[]", R"("points":[{"x":1,"y":2}])"), false},
        ArgsCase{"point_with_text",
                 replaced(editor_args_text, "\"points\":[]", R"("points":[[1,"2"]])"), false},
        ArgsCase{"points_not_a_list",
                 replaced(editor_args_text, "\"points\":[]", R"("points":null)"), false},
        ArgsCase{"mode_seven", replaced(editor_args_text, "\"mode\":6", "\"mode\":7"), true},
        ArgsCase{"cap_mode_negative",
                 replaced(editor_args_text, "\"cap_mode\":2", "\"cap_mode\":-1"), true},
        ArgsCase{"mode_as_fraction", replaced(editor_args_text, "\"mode\":6", "\"mode\":6.0"),
                 false},
        ArgsCase{"mode_as_exponent", replaced(editor_args_text, "\"mode\":6", "\"mode\":6e0"),
                 false},
        ArgsCase{"mode_above_int32",
                 replaced(editor_args_text, "\"mode\":6", "\"mode\":2147483648"), false},
        ArgsCase{"mode_lowest_int32",
                 replaced(editor_args_text, "\"mode\":6", "\"mode\":-2147483648"), true},
        ArgsCase{"mode_below_int32",
                 replaced(editor_args_text, "\"mode\":6", "\"mode\":-2147483649"), false},
        ArgsCase{"whole_as_one", replaced(editor_args_text, "\"whole\":true", "\"whole\":1"),
                 false},
        ArgsCase{"gain_as_text", replaced(editor_args_text, "\"gain\":true", "\"gain\":\"true\""),
                 false},
        ArgsCase{"number_as_null", replaced(editor_args_text, "\"decay\":0.1", "\"decay\":null"),
                 false},
        ArgsCase{"number_as_integer_text",
                 replaced(editor_args_text, "\"sensitivity\":1", "\"sensitivity\":\"1\""), false},
        ArgsCase{"number_huge_integer",
                 replaced(editor_args_text, "\"sensitivity\":1",
                          "\"sensitivity\":123456789012345678901234567890"),
                 true},
        ArgsCase{"missing_axis_member", replaced(editor_args_text, ",\"cap_out\":1.5}", "}"),
                 false},
        ArgsCase{"missing_edit_member", replaced(editor_args_text, ",\"snap\":0", ""), false},
        ArgsCase{"missing_edit", R"({"slot":0})", false},
        ArgsCase{"duplicate_args_member",
                 replaced(editor_args_text, "\"slot\":0", "\"slot\":0,\"slot\":0"), false},
        ArgsCase{"duplicate_optional_member",
                 replaced(editor_args_text, "\"slot\":0", "\"range\":50,\"slot\":0,\"range\":50"),
                 false},
        ArgsCase{"duplicate_edit_member",
                 replaced(editor_args_text, "\"whole\":true", "\"whole\":true,\"whole\":true"),
                 false},
        ArgsCase{"duplicate_axis_member",
                 replaced(editor_args_text, "\"mode\":6", "\"mode\":6,\"mode\":6"), false},
        ArgsCase{"duplicate_axis_parameter",
                 replaced(editor_args_text, "\"decay\":0.1", "\"decay\":0.1,\"decay\":0.1"), false},
        ArgsCase{"duplicate_unknown_member",
                 replaced(editor_args_text, "\"mode\":6", "\"note\":1,\"mode\":6,\"note\":2"),
                 true},
        ArgsCase{"edit_as_list", R"({"slot":0,"edit":[]})", false},
        ArgsCase{"args_as_list", "[0]", false}, ArgsCase{"args_null", "null", false}),
    [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(DecodeEditorArgs, PointsAreRoundedOnceToSinglePrecision) {
    // 1 + 2^-24 + a little: as a double it is exactly the tie between two
    // singles (and would round to 1); straight from the decimal it is above.
    const auto args = editor_args(
        replaced(editor_args_text, "\"points\":[]",
                 R"("points":[[0.1,1.0000000596046447753906251],[1e39,-1e39],[1e-50,-0]])"));
    ASSERT_TRUE(args) << args.error();
    // The points went into x alone, because replaced changes the first empty list and x is written
    // before y.
    const auto& points = args->edit.x.points;
    ASSERT_EQ(points.size(), 3U);
    EXPECT_EQ(points[0].input, 0.1F);
    // The next single above 1 is 1 + 2^-23. The decimal exceeds the tie by 1e-25, far less than
    // the step of about 2.2e-16 between doubles just above 1, so a detour through double would
    // lose the excess.
    EXPECT_EQ(points[0].output, std::nextafter(1.0F, 2.0F));
    // 1e39 is beyond the largest single, about 3.4e38, and becomes infinity instead of being
    // refused.
    EXPECT_EQ(points[1].input, std::numeric_limits<float>::infinity());
    EXPECT_EQ(points[1].output, -std::numeric_limits<float>::infinity());
    // 1e-50 is below the smallest subnormal single, about 1.4e-45, so it rounds to zero.
    EXPECT_EQ(points[2].input, 0.0F);
    // The sign needs its own check, since -0 compares equal to 0.
    EXPECT_TRUE(std::signbit(points[2].output));
}

// Unlike slot, a floating-point member takes any number form: 1e2 gives 100, the integer 2 gives
// 2.0, and -0.0 keeps its sign. The optional members are also placed before slot, which shows that
// member order does not matter.
TEST(DecodeEditorArgs, NumbersAreDoublesWhateverTheirForm) {
    const auto args =
        editor_args(R"({"range":1e2,"vertical":true,"slot":3,"edit":)" +
                    replaced(replaced(edit_text, "\"sensitivity\":1", "\"sensitivity\":2"),
                             "\"snap\":0", "\"snap\":-0.0") +
                    "}");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->range, 100.0);
    EXPECT_TRUE(args->vertical);
    EXPECT_EQ(args->slot, 3U);
    EXPECT_EQ(args->edit.sensitivity, 2.0);
    EXPECT_TRUE(std::signbit(args->edit.snap));
}

// An unknown member is accepted but not stored, so encoding the result gives the same text as a
// default edit.
TEST(DecodeEditorArgs, ExtraAxisMemberIsDroppedOnTheWayBack) {
    const auto args =
        editor_args(replaced(editor_args_text, "\"mode\":6", R"("pageNote":{"a":[1,2]},"mode":6)"));
    ASSERT_TRUE(args) << args.error();
    const std::string text = encode(args->edit).text;
    EXPECT_EQ(text.find("pageNote"), std::string::npos);
    EXPECT_EQ(text, encode(Edit{}).text);
}

// JSON has no infinity or NaN, so the encoder writes null for both. That text still parses, but
// null is not a number to the decoder, so an edit holding such a value cannot make the round trip.
TEST(DecodeEditorArgs, NonFiniteValueComesBackAsNullAndNoLongerDecodes) {
    Edit edit;
    edit.x.params.decay = std::numeric_limits<double>::infinity();
    edit.ratio = std::numeric_limits<double>::quiet_NaN();
    const std::string text = encode(edit).text;
    EXPECT_NE(text.find("\"decay\":null"), std::string::npos);
    EXPECT_NE(text.find("\"ratio\":null"), std::string::npos);
    const auto json = parse_json(R"({"slot":0,"edit":)" + text + "}");
    ASSERT_TRUE(json) << json.error();
    const auto args = decode_args<EditorArgs>(*json);
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error(), texts::bad_args);
}

TEST(DecodeOtherArgs, EachRecordDecodesAndRefusesWrongKinds) {
    // A text that does not parse is reported here and replaced by a default Json, so the decode
    // that follows still has a value to work on.
    const auto json = [](const std::string& text) {
        auto parsed = parse_json(text);
        EXPECT_TRUE(parsed) << text;
        return parsed.value_or(Json());
    };
    // Negative index and dpi values decode as they are; no range is applied to them at this stage.
    const auto device_args = decode_args<DeviceArgs>(json(
        R"({"index":-1,"config":{"disabled":true,"original":false,"lock_time":true,"dpi":-5,"polling":1000}})"));
    ASSERT_TRUE(device_args);
    EXPECT_EQ(device_args->index, -1);
    // The initialiser follows the order of the fields: disabled, original, lock_time, dpi,
    // polling.
    EXPECT_EQ(device_args->config, (Device{true, false, true, -5, 1000}));
    // The number 0 does not stand in for false.
    EXPECT_FALSE(decode_args<DeviceArgs>(json(
        R"({"index":0,"config":{"disabled":0,"original":false,"lock_time":false,"dpi":0,"polling":0}})")));
    // Here dpi appears twice with equal values, so a repeat inside the nested config is enough to
    // refuse the record.
    EXPECT_FALSE(decode_args<DeviceArgs>(json(
        R"({"index":0,"config":{"disabled":false,"original":false,"lock_time":false,"dpi":0,"dpi":0,"polling":0}})")));

    const auto preset = decode_args<Preset>(json(R"({"name":"Рабочая","edit":)" + edit_text + "}"));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name, "Рабочая");
    EXPECT_FALSE(decode_args<Preset>(json(R"({"name":5,"edit":)" + edit_text + "}")));

    EXPECT_EQ(decode_args<Start>(json(R"({"slot":2})"))->slot, 2U);
    EXPECT_FALSE(decode_args<Start>(json(R"({"slot":-1})")));
    EXPECT_TRUE(decode_args<RawModeArgs>(json(R"({"enabled":true,"other":null})"))->enabled);
    EXPECT_EQ(decode_args<RawModeArgs>(json(R"({"enabled":null})")).error(), texts::bad_args);
    // A default Json gets the same refusal as a member of the wrong kind.
    EXPECT_EQ(decode_args<RawModeArgs>(Json()).error(), texts::bad_args);
}

// Blanks, tabs and line ends around the object are allowed, and op may come before id. The id here
// is the largest unsigned 32-bit value.
TEST(DecodeCall, Envelope) {
    const auto call = decode_call(" \n{\"op\":\"init\",\"id\":4294967295}\t\r\n");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->id, 4294967295U);
    EXPECT_EQ(call->op, "init");
    // Absent args read as null, which leaves it to the operation to decide whether it needs any.
    EXPECT_TRUE(call->args.is_null());

    const auto apply = decode_call(R"({"id":1,"op":"apply","args":)" + editor_args_text + "}");
    ASSERT_TRUE(apply) << apply.error();
    EXPECT_TRUE(decode_args<EditorArgs>(apply->args));
    const auto no_args = decode_call(R"({"id":1,"op":"apply"})");
    ASSERT_TRUE(no_args);
    EXPECT_EQ(decode_args<EditorArgs>(no_args->args).error(), texts::bad_args);

    // Faults inside args belong to the operation, not to the envelope.
    EXPECT_TRUE(decode_call(R"({"id":1,"op":"init","args":{"a":1,"a":2}})"));
}

// An id has to be an unsigned 32-bit integer in integer form, so 4294967296 and 1e0 both fail, and
// nothing but whitespace may follow the object. The string with a zero byte is given its length,
// 28: 20 bytes of a valid call, the zero, and 7 more. Without that length the constructor would
// stop at the zero and leave a valid call.
TEST(DecodeCall, RefusedMessages) {
    for (const std::string& text : std::initializer_list<std::string>{
             R"({"id":-1,"op":"init"})",
             R"({"id":1.5,"op":"init"})",
             R"({"id":4294967296,"op":"init"})",
             R"({"id":1e0,"op":"init"})",
             R"({"id":"1","op":"init"})",
             R"({"op":"init"})",
             R"({"id":1})",
             R"({"id":1,"op":5})",
             R"({"id":1,"id":1,"op":"init"})",
             R"({"id":1,"op":"init","op":"init"})",
             R"({"id":1,"op":"init","args":null,"args":null})",
             R"({"id":1,"op":"init"} {})",
             R"({"id":1,"op":"init"},)",
             R"({"id":1,"op":"init"}x)",
             R"([1,"init"])",
             "\xEF\xBB\xBF{\"id\":1,\"op\":\"init\"}",
             std::string("{\"id\":1,\"op\":\"init\"}\0garbage", 28),
             R"({"id":1,"op":"init",})",
             "",
             "   ",
         }) {
        EXPECT_FALSE(decode_call(text)) << text;
    }
}

TEST(DecodeCall, NumbersBeyondTheDoubleRangeAreInfiniteNotDropped) {
    // The call is answered: where a number belongs the edit checks refuse
    // it, elsewhere it fails decoding as any wrong kind does.
    const auto init = decode_call(R"({"id":1,"op":"init","args":1e400})");
    ASSERT_TRUE(init) << init.error();
    EXPECT_EQ(init->args.number()->value, std::numeric_limits<double>::infinity());

    // This is 10^399, an integer in form but far above the double limit of about 1.8e308, so it
    // tests the integer path as well as the exponent forms.
    const std::string digits400 = "1" + std::string(399, '0');
    for (const std::string& number : {std::string("1e309"), std::string("-1e309"), digits400}) {
        const auto apply = decode_call(
            R"({"id":2,"op":"apply","args":)" +
            replaced(editor_args_text, "\"sensitivity\":1", "\"sensitivity\":" + number) + "}");
        ASSERT_TRUE(apply) << number << ": " << apply.error();
        const auto args = decode_args<EditorArgs>(apply->args);
        ASSERT_TRUE(args) << number;
        EXPECT_TRUE(std::isinf(args->edit.sensitivity)) << number;
    }
    // The same digits fail as a slot, though only when the arguments are decoded: the envelope
    // itself is accepted.
    const auto slot = decode_call(R"({"id":3,"op":"cal_start","args":{"slot":)" + digits400 + "}}");
    ASSERT_TRUE(slot) << slot.error();
    EXPECT_EQ(decode_args<Start>(slot->args).error(), texts::bad_args);
    // As an id the number belongs to the envelope, so the whole call is refused.
    EXPECT_FALSE(decode_call(R"({"id":)" + digits400 + R"(,"op":"init"})"));
}

// The padding is trailing whitespace, which a call may have, so the length alone decides the
// outcome. A text of exactly max_call_bytes passes and one more space is refused.
TEST(DecodeCall, SizeLimit) {
    const std::string call = R"({"id":1,"op":"init"})";
    std::string text = call + std::string(max_call_bytes - call.size(), ' ');
    ASSERT_EQ(text.size(), 1'048'575U);
    EXPECT_TRUE(decode_call(text));
    text.push_back(' ');
    EXPECT_FALSE(decode_call(text));
}

// The envelope object counts as one level, so max_json_depth - 1 arrays inside it just reach the
// limit and one more exceeds it.
TEST(DecodeCall, DeepNestingIsRefusedWithoutRecursion) {
    const auto nested = [](std::size_t depth) {
        return R"({"id":1,"op":"init","args":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(decode_call(nested(max_json_depth - 1)));
    EXPECT_FALSE(decode_call(nested(max_json_depth)));
    // The text stays under the size limit of 1,048,575 bytes, so it is not refused for its length.
    // The parser has to return an error here rather than use up the stack.
    EXPECT_FALSE(decode_call(R"({"id":1,"op":"init","args":)" + std::string(500'000, '[')));
}

}  // namespace
}  // namespace kelvane::wire
