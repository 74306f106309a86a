// The JSON reader on hostile input: every byte counts, numbers beyond the
// double range are held as infinite, and fault descriptions stay short and
// valid UTF-8 whatever bytes they quote.

#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace kelvane::json {
namespace {

using namespace std::string_literals;

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(ParseJson, EveryByteCountsANulIncluded) {
    // The s suffix keeps the full length of each literal. As plain C strings the first two would
    // end at the NUL and become a valid object, and the test would prove nothing.
    for (const std::string& text : std::initializer_list<std::string>{
             "{\"id\":1,\"op\":\"init\"}\0garbage"s,
             "{\"id\":1,\"op\":\"init\"}\0"s,
             "\0{}"s,
             "[1,\0 2]"s,
             "\"a\0b\""s,
         }) {
        EXPECT_FALSE(parse_json(text)) << testing::PrintToString(text);
    }
    // Escaped, a NUL is an ordinary character of a string.
    const auto escaped = parse_json(R"(["a\u0000b"])");
    ASSERT_TRUE(escaped) << escaped.error();
    // The raw literal hands the backslash to the parser, which decodes the escape itself. The
    // result has three characters, so the expected string needs the s suffix too.
    EXPECT_EQ(*escaped->array()->front().string(), "a\0b"s);
}

TEST(ParseJson, NumbersBeyondTheDoubleRangeAreInfiniteAndTinyOnesZero) {
    // A 1 and 399 sevens make 400 digits, far above the largest double of about 1.8e308.
    const std::string digits400 = "1" + std::string(399, '7');
    struct Case {
        std::string text;
        double value;
    };
    // The range is judged on the whole number, not on its digits or exponent alone: 400 zeros
    // after the point and then 1e400 give 0.1, and zero stays zero under a huge exponent. Values
    // too small for a double keep their sign as they become 0.
    for (const auto& [text, value] : {
             Case{"1e309", infinity},
             Case{"-1e309", -infinity},
             Case{digits400, infinity},
             Case{"-" + digits400, -infinity},
             Case{"0." + std::string(400, '0') + "1e400", 0.1},
             Case{"1e99999999999999999999999", infinity},
             Case{"1e-400", 0.0},
             Case{"-1e-400", -0.0},
             Case{"0e99999999999999999999999", 0.0},
             Case{"123456789012345678901234567890", 1.2345678901234568e29},
             Case{"18446744073709551615", 18446744073709551615.0},
             Case{"-9223372036854775808", -9223372036854775808.0},
         }) {
        const auto json = parse_json("[" + text + "]");
        ASSERT_TRUE(json) << text << ": " << json.error();
        const JsonNumber* number = json->array()->front().number();
        ASSERT_NE(number, nullptr) << text;
        EXPECT_EQ(number->value, value) << text;
        // Negative zero equals zero in a comparison, so the sign has to be checked separately.
        EXPECT_EQ(std::signbit(number->value), std::signbit(value)) << text;
        // Infinities and zeros convert to float without rounding, so single has an exact expected
        // value for them.
        if (std::isinf(value) || value == 0) {
            EXPECT_EQ(number->single, static_cast<float>(value)) << text;
        }
    }
    // Integers beyond 64 bits are not integers for the record decoders.
    EXPECT_EQ(parse_json(digits400)->number()->form, JsonNumber::Form::other);
    // This is 2 to the power 64, one more than the largest unsigned 64-bit integer, which the next
    // check accepts.
    EXPECT_EQ(parse_json("18446744073709551616")->number()->form, JsonNumber::Form::other);
    EXPECT_EQ(parse_json("18446744073709551615")->number()->form,
              JsonNumber::Form::unsigned_integer);
    // The form is an integer, yet the value stays -0.0, a sign that an integer 0 could not hold.
    EXPECT_EQ(parse_json("-0")->number()->form, JsonNumber::Form::signed_integer);
    EXPECT_TRUE(std::signbit(parse_json("-0")->number()->value));
}

TEST(ParseJson, FaultDescriptionsAreShortAndValidUtf8) {
    // The description quotes where the fault is, at most 80 characters of it.
    constexpr std::size_t bound = 300;
    // About four million digits, so a description quoting the whole token would break the bound by
    // far.
    const std::string huge(4 << 20, '7');
    for (const std::string& text : std::initializer_list<std::string>{
             "{\"name\":\"\xff\"}"s,
             "{\"name\":\"\xd0\"}"s,          // cut inside a Cyrillic letter
             "{\"name\":\"\xd0\xe0\xe1\"}"s,  // an 8-bit encoding
             "{\"name\":\"\xed\xa0\x80\"}"s,  // an encoded surrogate
             "\xff"s,
             "[" + huge + "x]",
             "[\"" + huge,
             "[\"" + huge + "\xff\"]",
             "{\"" + std::string(1000, '\xd0') + "\":1}",
             "[tru" + huge,
         }) {
        const auto json = parse_json(text);
        ASSERT_FALSE(json) << text.substr(0, 40);
        EXPECT_LE(json.error().size(), bound) << json.error().substr(0, 400);
        // valid_utf8 returns well-formed text unchanged, so a string equal to its own result is
        // valid.
        EXPECT_EQ(text::valid_utf8(json.error()), json.error()) << text.substr(0, 40);
    }
    const auto cut = parse_json("[\"" + std::string(200, 'a') + "\\q\"]");
    ASSERT_FALSE(cut);
    // The quoted part stops at 80 characters: the opening quote and 79 of the 200 letters,
    // followed by the ellipsis and the closing mark.
    EXPECT_NE(cut.error().find("\"" + std::string(79, 'a') + "…'"), std::string::npos)
        << cut.error();
}

// Each bad byte gets its own replacement, not each bad sequence, so a three-byte surrogate yields
// three. The well-formed four-byte character at the end passes unchanged.
TEST(ValidUtf8, ReplacesEveryByteOutsideAWellFormedSequence) {
    EXPECT_EQ(text::valid_utf8("Мышь ok"), "Мышь ok");
    EXPECT_EQ(text::valid_utf8("\xff"), "\uFFFD");
    EXPECT_EQ(text::valid_utf8("a\xd0"), "a\uFFFD");
    EXPECT_EQ(text::valid_utf8("\xc0\xaf"), "\uFFFD\uFFFD");                      // overlong
    EXPECT_EQ(text::valid_utf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");            // surrogate
    EXPECT_EQ(text::valid_utf8("\xf4\x90\x80\x80"), "\uFFFD\uFFFD\uFFFD\uFFFD");  // above U+10FFFF
    EXPECT_EQ(text::valid_utf8("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace kelvane::json
