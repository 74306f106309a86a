/*
 * Compares encoded records and the output of JsonWriter with exact bytes. The record tests pin
 * member order and number form, and the writer tests drive the same kind of output call by call,
 * down to escapes and separators. Where spelling by hand is impractical, nlohmann's output or a
 * pass back through parse_json serves as the reference.
 */
#include "wire/encode.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "json/json.hpp"

namespace kelvane::wire {
namespace {

using json::JsonText;
using json::JsonWriter;
using json::parse_json;
using model::Axis;
using model::Device;
using model::Edit;
using model::Mode;
using model::Point;
using model::Preset;

// Members are in alphabetical order, which is the order the encoder must produce, and whole
// numbers carry no fraction.
const std::string default_axis =
    R"({"acceleration":0.005,"cap_in":15,"cap_mode":2,"cap_out":1.5,"decay":0.1,"exponent":2,)"
    R"("gain":true,"gamma":1,"limit":1.5,"mode":6,"motivity":1.5,"offset":0,"output_offset":0,)"
    R"("points":[],"power":0.05,"scale":1,"smooth":0.5,"sync":5})";

TEST(EncodeRecords, DefaultEditByteForByte) {
    EXPECT_EQ(encode(Edit{}).text,
              R"({"ratio":1,"rotation":0,"sensitivity":1,"snap":0,"whole":true,"x":)" +
                  default_axis + R"(,"y":)" + default_axis + "}");
}

// The digits are the shortest that identify the widened double, not the single: 0.1F comes out as
// 0.10000000149011612. Negative zero keeps its sign and infinity becomes null.
TEST(EncodeRecords, PointsWidenedFromSinglePrecision) {
    Axis axis;
    axis.mode = Mode::lookup;
    axis.points = {{0.1F, 1.0F}, {2.5F, -0.0F}, {std::numeric_limits<float>::infinity(), 3e38F}};
    const std::string text = encode(axis).text;
    EXPECT_NE(
        text.find(R"("points":[[0.10000000149011612,1],[2.5,-0],[null,3.0000000054977558e+38]])"),
        std::string::npos)
        << text;
    // Mode is written as its number, and lookup is 5.
    EXPECT_NE(text.find(R"("mode":5)"), std::string::npos);
}

TEST(EncodeRecords, DeviceAndPreset) {
    EXPECT_EQ(encode(Device{true, false, true, 800, 1000}).text,
              R"({"disabled":true,"dpi":800,"lock_time":true,"original":false,"polling":1000})");
    const std::string preset = encode(Preset{"Рабочая \"1\"", Edit{}}).text;
    // Only the two ends are compared: edit sorts before name, and the quotes inside the name are
    // escaped.
    EXPECT_TRUE(preset.starts_with(R"({"edit":{"ratio":1,)")) << preset;
    EXPECT_TRUE(preset.ends_with(R"(,"name":"Рабочая \"1\""})")) << preset;
}

// Control characters without a short escape use four lowercase hex digits. The byte 0x7f, the
// slash and multi-byte characters pass through unchanged.
TEST(JsonWriterTest, StringsEscapeOnlyWhatJsonRequires) {
    JsonWriter out;
    out.string("Привет \"мир\" \\ \b\f\n\r\t\x01\x1f\x7f/é€😀");
    EXPECT_EQ(out.take().text, "\"Привет \\\"мир\\\" \\\\ \\b\\f\\n\\r\\t\\u0001\\u001f\x7f/é€😀\"");
}

// Plain text is scanned eight bytes a step: a byte that needs escaping must
// be found wherever it falls, between ASCII or between two-byte letters.
TEST(JsonWriterTest, EscapesAreFoundAnywhereInLongText) {
    for (const std::string& background : {std::string(21, 'a'), std::string("ééééééééééé")}) {
        for (int byte = 0; byte < 0x80; ++byte) {
            // Between letters only: the text stays UTF-8.
            const std::size_t step = background[0] == 'a' ? 1 : 2;
            // The upper bound is included, so the byte is also appended at the very end. With 21
            // letters the text is 22 bytes, two full steps of eight and a tail of six, and the
            // byte visits each position.
            for (std::size_t at = 0; at <= background.size(); at += step) {
                std::string text = background;
                text.insert(at, 1, static_cast<char>(byte));
                JsonWriter out;
                out.string(text);
                // nlohmann's dump throws on invalid UTF-8, which is why the byte must not split a
                // two-byte letter.
                ASSERT_EQ(out.take().text, nlohmann::json(text).dump())
                    << "byte " << byte << " at " << at;
            }
        }
    }
}

// No call here asks for a comma; the writer has to place them itself, also after empty containers.
// A large whole double is written out in full, so 123456789012345680000.0 appears as
// 123456789012345683968, the exact value stored.
TEST(JsonWriterTest, NumbersAndSeparators) {
    JsonWriter out;
    out.begin_array();
    for (const double value :
         {0.0, -0.0, 1.0, 0.1, 1e100, 5e-324, 123456789012345680000.0,
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        out.number(value);
    }
    out.integer(std::numeric_limits<std::int64_t>::min());
    out.begin_object();
    out.end_object();
    out.begin_array();
    out.end_array();
    out.begin_object();
    out.key("a");
    out.null();
    out.key("b");
    // Raw text is copied as it stands and counts as the value of the key before it.
    out.raw(JsonText{"[1,2]"});
    out.end_object();
    out.end_array();
    EXPECT_EQ(out.take().text,
              "[0,-0,1,0.1,1e+100,5e-324,123456789012345683968,null,null,null,"
              "-9223372036854775808,{},[],{\"a\":null,\"b\":[1,2]}]");
}

// Covers the smallest normal and the largest finite double, and compares for exact equality, since
// the digits written must identify the same double.
TEST(JsonWriterTest, WrittenNumbersReadBackExactly) {
    for (const double value : {0.1, 1.0 / 3.0, 2.2250738585072014e-308, 1.7976931348623157e308,
                               static_cast<double>(0.1F), -123.456e-7}) {
        JsonWriter out;
        out.number(value);
        const auto json = parse_json(out.take().text);
        ASSERT_TRUE(json && json->number());
        EXPECT_EQ(json->number()->value, value);
    }
}

}  // namespace
}  // namespace kelvane::wire
